#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class MessageItemPresenter;
class QLabel;

// One message of a chat page: the sender's avatar, the message (rich text with
// inline emoji images, or a sticker image) and, on the user's own messages, the
// mark that tells whether the message was sent or has been read by the peer.
class MessageItem : public QWidget {
    Q_OBJECT
public:
    MessageItem();
    ~MessageItem() override;

    // Builds the bubble; called once, right after construction.
    void setMessage(QString clientMsgId, QString senderUid, QString avatar, QString content,
                    bool isSticker, QString timeText, bool noReadTime, bool isPeer);

    // Shows the read mark (own messages only, not on a failed message).
    void markRead();
    // Shows the sent mark again when `sent` is false, or when `sent` is true
    // in place of a failed mark (own messages only).
    void setSendState(bool sent);
    // Shows the failed mark: the message did not go out (own messages only).
    void markSendFailed();

    MessageItemPresenter* presenter() const { return presenter_.data(); }

    QString clientMsgId() const { return clientMsgId_; }
    QString timeText() const { return timeText_; }
    int noReadTime() const { return noReadTime_; }
    bool isRead() const { return isRead_; }
    bool sendFailed() const { return sendFailed_; }
    bool isPeer() const { return isPeer_; }

    // Message text as rich text: each emoji code of the catalogue becomes its
    // image, everything else shows as the very characters it holds. A bubble
    // writes the same into its document directly, up to a bound of length and
    // height, and then a line that says the rest is not shown.
    static QString toRichText(const QString& text);
    // One bracketed token: the image of its emoji code, or the token as text.
    static QString tokenToHtml(const QString& token);

signals:
    void sig_avatarClick(QString uid);

public slots:
    void slot_scrollbar();
    void slot_content();

private:
    QSharedPointer<MessageItemPresenter> presenter_;
    QLabel* statusLabel = nullptr;
    QString clientMsgId_;
    QString timeText_;
    int noReadTime_ = 0;
    bool isPeer_ = false;
    bool isRead_ = false;
    bool sendFailed_ = false;
};

// A pixmap of `size` drawn from `source` in nine parts: the corners keep their
// size, the edges stretch along one direction and the centre along both.
// `innerTopLeft` and `innerBottomRight` bound the centre part in `source`.
QPixmap ninePatch(const QSize& size, const QPoint& innerTopLeft, const QPoint& innerBottomRight,
                  const QPixmap& source);
