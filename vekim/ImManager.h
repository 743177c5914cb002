#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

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
    // What is kept of the messages received in a session while there was a
    // window, in arrival order: the texts their receipts carry.
    QStringList receivedIn(const QString& sessionId) const;
    // Whether messages of a burst still wait for their turn onto a page,
    // notifications or a history for their turn, or receipts for the hub.
    bool hasWaitingMessages() const;
    // Hands the hub the receipts decided so far, after taking in what waits
    // of a history and the notifications behind it: called before any other
    // request of the window and before the user changes the window, so that
    // the hub gets every request, and the window every change, in the order
    // they were decided on.
    void sendDueReceipts();

signals:
    void sig_showUserHomePage(QString sender);

public slots:
    void onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc);

private:
    // A receipt decided when its message arrived.
    struct DueReceipt {
        QByteArray data;
        bool remote;
    };
    // The receipts of one call of sendReadReceipts: the session's kept texts
    // as they were at the call, sent in order from `next` on.
    struct ReceiptRun {
        QVector<QByteArray> texts;
        int next;
        bool remote;
    };
    // A notification that waits behind a history still being taken in.
    struct WaitingNotification {
        IMNotify notify;
        QString data;
        bool isCrossProc;
    };
    // The messages of a history answer still to be taken in, from `next` on.
    struct HistoryBatch {
        QJsonArray content;
        int next;
        bool isCrossProc;
    };

    ImManager();
    static void releaseBeforeAppExit();
    // Hands due receipts to the hub, in order: all of them, or, with a turn's
    // timer, as many as fit in the turn; false when some are left.
    bool sendDueReceipts(const QElapsedTimer* spent);
    // Schedules the next turn (see runTurn).
    void scheduleDueReceipts();
    // One turn of the work that follows over turns: due receipts, then the
    // history being taken in and the notifications behind it, then the
    // receipts of clicks, newest click first; what the turn's time does not
    // cover waits for the next turn. A user's change to the window takes in
    // the history first (see sendDueReceipts).
    void runTurn();
    // As sendDueReceipts, for the history and the notifications behind it,
    // and for the receipts of clicks.
    bool runHistory(const QElapsedTimer* spent);
    bool runReceiptRuns(const QElapsedTimer* spent);
    void handle(IMNotify notify, const QString& data, bool isCrossProc);
    void takeHistoryMessage(const QJsonObject& message, bool isCrossProc);

    QSharedPointer<SessionPresenter> presenter_;
    Ring ring;
    // Of each message only what its receipt needs (see receiptText), in UTF-8.
    QMap<QString, QVector<QByteArray>> receivedBySession;
    // Receipts decided and not yet handed to the hub, in order. Handing one
    // over costs about as much as the rest of a message's arrival; a burst's
    // receipts therefore follow over turns, as its bubbles do.
    QQueue<DueReceipt> dueReceipts;
    bool receiptsScheduled = false;
    // A history answer holds as many messages as the sender put into it; they
    // are taken in over turns, and the notifications that arrive meanwhile
    // wait behind them, so that each is handled as if it had arrived after.
    QQueue<HistoryBatch> histories;
    QQueue<WaitingNotification> waitingNotifications;
    // The receipts a click sends again grow with what the peer has sent; they
    // go out over turns, and a newer click's before an older one's rest.
    QVector<ReceiptRun> receiptRuns;
};
