#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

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
    // What is kept of the messages received in a session while there was a
    // window, in arrival order: the texts their receipts carry.
    QStringList receivedIn(const QString& sessionId) const;
    // Whether messages of a burst still wait for their turn onto a page,
    // notifications or a history for their turn, or receipts for the hub.
    bool hasWaitingMessages() const;
    // Hands the hub the receipts decided so far and takes in what waits of a
    // history and the notifications behind it: called before any other
    // request of the window, so that the hub gets every request, and the
    // window every change, in the order they were decided on.
    void sendDueReceipts();
    // The same, but only while a history or notifications wait: called
    // before the user makes another session current, which what waits is to
    // be decided without.
    void takeInWaiting();

signals:
    void sig_showUserHomePage(QString sender);

public slots:
    void onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc);

private:
    // Receipts decided and not yet handed to the hub: that of a message as
    // it arrives, or those of a click (a session's kept texts as they were at
    // the click), sent in order from `next` on.
    struct DueReceipts {
        QVector<QByteArray> texts;
        int next;
        bool remote;
    };
    // A notification's text read as JSON; `ok` false when it is none.
    struct ReadText {
        bool ok = false;
        QJsonObject json;
    };
    // A notification that waits behind a history still being taken in, or
    // behind a long text still being read: with `longText`, its own, on the
    // reading thread (`read`); else `data`, read when its turn comes.
    struct WaitingNotification {
        IMNotify notify;
        QString data;
        bool isCrossProc;
        bool longText = false;
        QFuture<ReadText> read;
    };
    // The messages of a history answer still to be taken in, from `next` on.
    struct HistoryBatch {
        QJsonArray content;
        int next;
        bool isCrossProc;
    };

    ImManager();
    static void releaseBeforeAppExit();
    // Schedules the next turn (see runTurn).
    void scheduleDueReceipts();
    // Hands due receipts to the hub, in order, and then, with `history`,
    // takes in the history and the notifications behind it: all of it, or,
    // with a turn's timer, as much as fits in the turn; false when some is
    // left.
    bool runWork(const QElapsedTimer* spent, bool history);
    // One turn of runWork; what the turn's time does not cover waits for
    // the next turn.
    void runTurn();
    static ReadText readText(const QString& data);
    // Reads a long notification on the reading thread and takes it in, with
    // what waits behind it, once it has been read.
    void readElsewhere(WaitingNotification& waiting);
    void handle(IMNotify notify, const ReadText& text, bool isCrossProc);
    void takeHistoryMessage(const QJsonObject& message, bool isCrossProc);

    QSharedPointer<SessionPresenter> presenter_;
    Ring ring;
    // Of each message only what its receipt needs (see receiptText), in UTF-8.
    QMap<QString, QVector<QByteArray>> receivedBySession;
    // Handing a receipt over costs about as much as the rest of a message's
    // arrival; a burst's receipts therefore follow over turns, as its bubbles
    // do, and so do the receipts a click sends again, which grow with what
    // the peer has sent.
    QQueue<DueReceipts> dueReceipts;
    bool receiptsScheduled = false;
    // A history answer holds as many messages as the sender put into it; they
    // are taken in over turns, and the notifications that arrive meanwhile
    // wait behind them, so that each is handled as if it had arrived after.
    QQueue<HistoryBatch> histories;
    QQueue<WaitingNotification> waitingNotifications;
    // Reads long notifications one at a time, in the order they came, so
    // that what a read holds in memory is that of one notification.
    QThreadPool reading;
};
