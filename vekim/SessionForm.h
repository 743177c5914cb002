#pragma once

#include <QSharedPointer>
#include <QString>

#include "ChatPageQueue.h"
#include "ShadowWindow.h"

class AvatarView;
class ChatPage;
class EmojiForm;
class QLabel;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class SessionList;
class SessionPresenter;

// The one private-chat window of the process: the open sessions on the left,
// one chat page per session on the right under a header with the peer's avatar
// and name, and an input row to send text, emoji and stickers. Its presenter
// makes it and owns it.
//
// The hub's IMNotify puts an enumerator named SessionList at global scope, which
// hides the list's class name wherever both are seen; the list is therefore
// named with an elaborated type specifier here.
class SessionForm : public ShadowWindow {
    Q_OBJECT
    // The chat in front, for the libraries around the window that announce
    // the messages of the other chats.
    Q_PROPERTY(QString currentSessionId READ currentSessionId)

public:
    SessionForm();
    ~SessionForm() override;

    // The owner, told right after construction.
    void setPresenter(SessionPresenter* owner) { presenter = owner; }

    void openSession(QString peerUid, QString peerAccount, QString peerName, QString peerAvatar,
                     QString ownUid, QString ownAccount, QString ownAvatar, bool remote);
    // Puts a message on the page of its sender, else on the page of its
    // receiver; without either page, or when the page already has the
    // message, nothing happens. The page is chosen now; the bubble may follow
    // a few turns later, behind what waits for the page. `msgTime` (ms since
    // the epoch, 0 when unknown) is what the peer's read time is compared with.
    void addMessage(QString clientMsgId, QString senderUid, QString fromId, QString toAccount,
                    QString text, QString timeText, bool isSticker, bool isNew, qint64 msgTime = 0);
    // Notes that the receipt of a message goes out now; false when it has
    // already gone out from the message's page (see ChatPage::noteReceipt).
    // True for a message without a page.
    bool noteReceipt(QString clientMsgId, QString fromId, QString toAccount, QString content,
                     qint64 msgTime);
    // Index in the stack of the page of session `id`; -1 when there is none.
    int pageIndex(QString id) const;
    void updateMessageState(QString sessionId, QString clientMsgId, bool sent, bool read);
    void markRead(QString sessionId, QString timestamp);
    void setSessionValue(QString sessionId, int value);
    // The remote flag of the current session's page; false without one.
    bool currentRemote() const;

    QString currentSessionId() const { return currentSessionId_; }
    // Whether changes to the pages still wait for their turn.
    bool hasWaitingWork() const { return !pageQueue.isEmpty(); }
    // True once the window has closed itself and waits to be destroyed.
    bool isClosingItself() const { return closingItself; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onSessionItemClicked(QListWidgetItem* item);
    void onCloseSession(QString id);
    void onSendSticker(QString catalog, QString name);

private:
    // addMessage; a `costly` bubble also waits while the window has been busy
    // for a turn's time (see ChatPageQueue). `sentHere`: the user's message
    // just sent, which the IM service has not timed yet.
    void queueMessage(QString clientMsgId, QString senderUid, QString fromId, QString toAccount,
                      QString text, QString timeText, bool isSticker, bool isNew, qint64 msgTime,
                      bool costly, bool sentHere = false);
    void buildLayout();
    ChatPage* pageOf(const QString& id) const;
    // The page of the sender, else that of the receiver; null without either.
    ChatPage* pageOfMessage(const QString& fromId, const QString& toAccount) const;
    void fitToSessions();
    void setHeader(const QString& name, const QString& avatar);
    void submitInput();
    void sendText(const QString& text);
    void onEmojiPicked(int type, QString path);
    void onHeaderAvatarReleased();
    void closeAll();
    void closeItself();

    class SessionList* list = nullptr;
    QStackedWidget* stack = nullptr;
    SessionPresenter* presenter = nullptr;
    AvatarView* headerAvatar = nullptr;
    QLabel* headerName = nullptr;
    QPushButton* sendButton = nullptr;
    QTextEdit* input = nullptr;
    QWidget* inputArea = nullptr;
    QString currentSessionId_;
    QString peerName;
    QString peerAvatar;
    QString ownUid;
    QString ownAccount;
    QSharedPointer<EmojiForm> emojiPicker;
    // Context of the pending header avatar download: replaced with the header,
    // so that a late download of an earlier peer's avatar is dropped.
    QWidget* headerAvatarRequest = nullptr;
    bool closingItself = false;
    // Every change to a page goes through it, in order.
    ChatPageQueue pageQueue;
};
