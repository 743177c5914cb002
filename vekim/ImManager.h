#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QQueue>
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
    // The texts of the messages received in a session and put onto the
    // window, in arrival order.
    QStringList receivedIn(const QString& sessionId) const {
        return receivedBySession.value(sessionId);
    }

signals:
    void sig_showUserHomePage(QString sender);

public slots:
    void onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc);

private:
    // A received message waiting to be put onto the window.
    struct Received {
        QString data;
        bool isCrossProc;
    };

    ImManager();
    static void releaseBeforeAppExit();
    // Puts waiting received messages onto the window, in arrival order: all of
    // them, or, with a budget, as many as fit in it before control goes back
    // to the event loop and the rest follow.
    void deliverReceived(qint64 budgetMs = 0);
    void scheduleDelivery();

    QSharedPointer<SessionPresenter> presenter_;
    Ring ring;
    QMap<QString, QStringList> receivedBySession;
    QQueue<Received> pendingReceived;
    bool deliveryScheduled = false;
    // Since the end of the last turn of putting messages onto the window.
    QElapsedTimer sinceLastTurn;
    // Since the first message put onto the window at once while control has
    // not been back in the event loop; invalid once it has.
    QElapsedTimer sinceLoop;
};
