#pragma once

#include <QMap>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <msghub/IMNotify.h>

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
    // Whether messages of a burst still wait for their turn onto a page, or
    // receipts for the hub.
    bool hasWaitingMessages() const;
    // Hands the hub the receipts decided so far: called before any other
    // request of the window, so that the hub gets every request in the order
    // the window decided on it.
    void sendDueReceipts();

signals:
    void sig_showUserHomePage(QString sender);

public slots:
    void onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc);

private:
    // A receipt decided when its message arrived.
    struct DueReceipt {
        QString data;
        bool remote;
    };

    ImManager();
    static void releaseBeforeAppExit();
    // Hands due receipts to the hub, in order: all of them, or, with a
    // budget, as many as fit in it; the rest follow in the next turn.
    void sendDueReceipts(qint64 budgetMs);
    void scheduleDueReceipts();

    QSharedPointer<SessionPresenter> presenter_;
    Ring ring;
    QMap<QString, QStringList> receivedBySession;
    // Receipts decided and not yet handed to the hub, in order. Handing one
    // over costs about as much as the rest of a message's arrival; a burst's
    // receipts therefore follow over turns, as its bubbles do.
    QQueue<DueReceipt> dueReceipts;
    bool receiptsScheduled = false;
};
