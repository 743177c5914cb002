#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>

class QEventLoop;
class QNetworkReply;

// Ends the network work of the process when the process ends, so that no pool
// thread (and no pool's wait at exit) waits for a slow server. Two moments end
// it:
//   - the application's event loop has ended: every request and download made
//     before then is aborted; what is started afterwards runs normally, since
//     a program may run its loop again;
//   - the application object or a manager is being destroyed: everything is
//     aborted, and from then on every new transfer fails at once.
// A transfer takes its round when it is made (on the caller's thread), follows
// the abort with its event loop while it runs, and ends as a transfer whose
// reply failed: a request reports its failure code, a download nothing.
class NetworkShutdown : public QObject {
    Q_OBJECT
public:
    static NetworkShutdown* ins();

    // The round a transfer made now belongs to.
    int round() const { return round_.load(); }
    // Whether a transfer of `round` is to be aborted.
    bool aborted(int round) const { return closed_.load() || round != round_.load(); }
    // Marks a transfer of `round` as running while it lives, from before its
    // access manager is made until after it is deleted, so that an abort can
    // wait for the transfer to be over.
    class Running {
    public:
        explicit Running(int round);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        const int round;
    };

    // Runs `loop`, which quits when `reply` ends or its time-out fires, on
    // the transfer's own thread; a shut-down that aborts the transfer of
    // `round` quits it too, and aborts `reply`, which then ends as a failed
    // reply (OperationCanceledError).
    void run(QEventLoop& loop, QNetworkReply* reply, int round);

    // Aborts what runs or waits now, and waits (a little while at the most)
    // until the transfers that run are over: once the application object is
    // on its way out, Qt no longer delivers the events that end a transfer's
    // loop, nor those that let its access manager clean up.
    void abortRunning();
    // Aborts what runs or waits now and everything started later.
    void close();

signals:
    void aborting();

private:
    // How long an abort waits at the most for the running transfers to end.
    static constexpr int kAbortWaitMs = 2000;

    NetworkShutdown();
    // Follows the application object once there is one.
    void watchApplication();

    std::atomic<int> round_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> watching_{false};
    // Running transfers, by the round they belong to.
    QMutex mutex_;
    QWaitCondition ended_;
    QMap<int, int> running_;
};
