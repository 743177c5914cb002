#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class MessageItem;
class BubbleList;
class QLabel;

// The message view of one private session: the bubbles of its messages in a
// vertical list, with a centred time line above each change of time text. It
// also keeps, per message, whether the peer has read it. It holds the newest
// kMostBubbles bubbles; once it has let older ones go, a line above the list
// says so.
class ChatPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatPage(bool remote);

    // How many bubbles a page holds at most: a peer who sends more makes the
    // oldest ones go, not the window's memory grow.
    static constexpr int kMostBubbles = 200;
    // The line above the list once older bubbles have gone.
    static QString earlierNotShownText();

    // Stores who the session is with and who the user is; called once, right
    // after construction.
    void setSession(QString sessionId, QString peerUid, QString peerName, QString peerAvatar,
                    QString ownAccount, QString ownAvatar);
    QString sessionId() const { return sessionId_; }

    // Adds a bubble for one message: at the bottom for a message of now
    // (`isNew`); for one of the history, above the bubbles of messages not
    // older than it, at the top when all of them are. Null when the page is
    // full and the message of the history is older than every bubble on it.
    // `text` is the image path of a sticker when `isSticker`. `msgTime` is the
    // message time in milliseconds since the epoch, 0 when unknown; read times
    // are compared with it.
    MessageItem* addMessage(QString clientMsgId, QString senderUid, QString fromId, QString text,
                            QString timeText, bool isSticker, bool isNew, qint64 msgTime = 0);
    // Takes the sender's user id as the peer's when it is not yet known and the
    // message is not the user's own.
    void learnPeerUid(const QString& fromId, const QString& senderUid);
    // A message may reach the page more than once (in the history and as new,
    // or the user's own one echoed back): the window notes each when it
    // decides on it, before its bubble may wait its turn. Two deliveries are
    // one message when its client message id, sender, content and time are
    // the same; any other message under an id already used is one of its own.
    // A message without a time (`time` 0; the user's message just sent from
    // here, which the IM service has not timed yet) is the same as any
    // delivery of its id, sender and content. False when the page already
    // has the message, or its receipt has gone out. A bubble's content is
    // what it shows; a receipt's, the message's content as delivered.
    bool noteMessage(const QString& clientMsgId, const QString& fromId, const QString& text,
                     bool isSticker, qint64 time);
    bool noteReceipt(const QString& clientMsgId, const QString& fromId, const QString& content,
                     qint64 time);
    // Applies a send result or a read receipt to the bubble of the message.
    void updateMessageState(QString clientMsgId, bool sent, bool read);
    // Applies the peer's read time, the decimal text of a millisecond time tag.
    void markReadUpTo(QString timestamp);
    // Stores the read state of every bubble whose stored state differs, and
    // of those the page has let go since the last save, in one transaction.
    void saveStates();

    // Bubbles added while this is non-zero are left out of read-time marking.
    int sessionValue = 0;
    // Whether the session's requests run in the paired process.
    const bool remote;
    // The peer's user id; learnt from the first incoming message when empty.
    QString peerUid;

signals:
    void sig_historyMsg(QString);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The messages noted: each by its id, sender and content, with its time
    // and without; and those the user sent from here.
    struct Noted {
        QSet<QByteArray> timed;
        QSet<QByteArray> untimed;
        QSet<QByteArray> sentHere;
    };

    static bool noteOnce(Noted& noted, const QString& clientMsgId, const QString& fromId,
                         const QString& content, qint64 time);
    void insertSeparator(int at, const QString& timeText);
    void scrollSoon();
    // Whether a message of the history at `msgTime` would be the oldest of a
    // full page, and go again as soon as it had come.
    bool wouldGoAtOnce(qint64 msgTime) const;
    // Lets the oldest bubbles go while there are more than kMostBubbles.
    void keepNewest();
    // Stores the read states of the bubbles let go so far, in one transaction.
    void saveDroppedStates();
    // Stores them over turns, soon or once the page has let none go for a
    // while (see kMostDroppedStates).
    void saveDroppedStatesSoon();
    void saveSomeDroppedStates();

    QString sessionId_;
    QString peerName;
    QString peerAvatar;
    QString ownAccount;
    QString ownAvatar;
    BubbleList* list;
    Noted messages;
    Noted receipts;
    // True while a scroll to the bottom waits for the event loop.
    bool scrollPending = false;
    QLabel* earlierNote;
    int bubbleCount = 0;
    // (client message id, read) of the bubbles let go and not yet saved.
    QVector<QPair<QString, bool>> droppedStates;
    QTimer droppedStatesTimer;
};
