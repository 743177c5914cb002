#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "ChatMessage.h"

class SessionForm;

// Stands between the private-chat manager and the session window: makes the
// window on the first chat, asks for a session's history when the session gets
// its page, turns each IM message into what a chat page shows, and passes an
// avatar click on to whoever wants to show a home page.
class SessionPresenter : public QObject {
    Q_OBJECT

public:
    SessionPresenter();
    ~SessionPresenter() override;

    void openSession(QString peerUid, QString peerAccount, QString peerName, QString peerAvatar,
                     QString ownUid, QString ownAccount, QString ownAvatar, bool remote);
    // isNew: the message has just arrived (else it belongs to a history batch).
    void addMessage(const ChatMessage& message, bool isNew);
    // Whether the receipt of a message is to go out now: false when it has
    // already gone out from the message's page. Called by whoever sends it.
    bool claimReceipt(const ChatMessage& message);
    bool hasSession(QString id) const;
    bool isCurrentSession(QString id) const;
    void updateMessageState(QString sessionId, const QString& clientMsgId, bool sent, bool read);
    void readStatusChanged(QString sessionId, const QString& timestamp);
    void setSessionValue(const QString& sessionId, int value);
    void showHomePage(const QString& uid);

    // What a bubble shows for the message: false when the message is not shown
    // at all, else its text (the image path of a sticker) and the sticker flag.
    static bool bubbleContent(const ChatMessage& message, QString* text, bool* isSticker);

    // The window; null until the first openSession.
    SessionForm* window() const { return window_.data(); }

signals:
    void sig_showHomePage(QString senderUid);

private:
    QSharedPointer<SessionForm> window_;
};
