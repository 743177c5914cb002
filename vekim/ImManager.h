#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "IMNotify.h"
#include "IVekIM.h"
#include "Ring.h"

class SessionPresenter;

// The private-chat window's side of the IM hub: turns hub notifications into
// what the session window shows, remembers every received message per session
// so that read receipts can be sent when the user looks at the session, and
// plays the new-message sound on request. One per process, behind VEKIM::ins().
class ImManager : public VEKIM::IVekIM {
    Q_OBJECT

public:
    static ImManager* ins();
    ~ImManager() override;

    void init() override;
    void release() override;
    void openSession(QString peerUid, QString peerAccount, QString peerName, QString peerAvatar,
                     QString ownUid, QString ownAccount, QString ownAvatar,
                     bool inProcess) override;
    void setHomePageHandler(std::function<void(QString)> handler) override;
    void reserved(qint32 value) override;
    void playRing() override;
    bool isSessionOpen(const QString& sessionId) override;
    void sendReadReceipts(const QString& sessionId, bool remote) override;
    void setSessionValue(const QString& sessionId, int value) override;

    // The presenter of the session window; null while there is no window.
    SessionPresenter* presenter() const { return presenter_.data(); }
    // The texts of the messages received in a session while there was a
    // window, in arrival order.
    QStringList receivedIn(const QString& sessionId) const {
        return receivedBySession.value(sessionId);
    }
    // Whether messages of a burst still wait for their turn onto a page.
    bool hasWaitingMessages() const;

signals:
    void sig_showUserHomePage(QString sender);

public slots:
    void onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc);

private:
    ImManager();
    static void releaseBeforeAppExit();

    QSharedPointer<SessionPresenter> presenter_;
    Ring ring;
    QMap<QString, QStringList> receivedBySession;
};
