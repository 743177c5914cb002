#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <vekim/vekim_export.h>

namespace VEKIM {

// The private-chat window as other libraries see it. Callers in other libraries
// call through the interface pointer by slot, so the order of the operations
// below is fixed; new operations may only be added at the end.
class IVekIM : public QObject {
public:
    using QObject::QObject;

    // Starts listening to the IM hub; called once after login.
    virtual void init() = 0;
    // Gives up the session window; received messages stay remembered.
    virtual void release() = 0;
    // Opens (or brings forward) the chat with a peer. `inProcess` is true when
    // the session's requests run on this process's IM client.
    virtual void openSession(QString peerUid, QString peerAccount, QString peerName,
                             QString peerAvatar, QString ownUid, QString ownAccount,
                             QString ownAvatar, bool inProcess) = 0;
    // `handler` gets the user id of every avatar the user clicks to see a home
    // page. Only a session window that exists at the time of the call is watched.
    virtual void setHomePageHandler(std::function<void(QString)> handler) = 0;
    virtual void reserved(qint32 value) = 0;
    // Plays the new-message sound.
    virtual void playRing() = 0;
    virtual bool isSessionOpen(const QString& sessionId) = 0;
    // Sends a read receipt for every message received in the session so far.
    virtual void sendReadReceipts(const QString& sessionId, bool remote) = 0;
    virtual void setSessionValue(const QString& sessionId, int value) = 0;
};

// The process's private-chat window; never delete it.
VEKIM_EXPORT IVekIM* ins();

}  // namespace VEKIM
