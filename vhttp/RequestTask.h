#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QRunnable>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// One HTTP request of HttpManager. Built on the caller's thread, run once on
// a pool thread, deleted by the pool afterwards. Its one result reaches the
// receiver through a connection, so on the receiver's own thread. A request
// still waiting or running when the process shuts down is aborted and ends as
// a failed reply (kFailed).
class RequestTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    enum Method { Post = 0, Get = 1 };
    using Headers = QVector<QPair<QByteArray, QByteArray>>;
    using Callback = std::function<void(int, const QByteArray&)>;

    // No answer within this time ends the request with kTimedOut.
    static constexpr int kTimeoutMs = 30000;
    static constexpr int kTimedOut = 9998;
    static constexpr int kFailed = 9999;

    // Slot form: `slot` in Qt's string form, taking (int, const QByteArray&).
    RequestTask(int method, const QString& url, const Headers& headers, const QByteArray& body,
                const QObject* receiver, const char* slot);
    // Callback form: `callback` runs on the thread of `receiver`.
    RequestTask(int method, const QString& url, const Headers& headers, const QByteArray& body,
                const QObject* receiver, Callback callback);

    void run() override;

signals:
    void http_reply(int code, const QByteArray& response);

private:
    // The part both forms share; it follows the receiver's lifetime.
    RequestTask(int method, const QString& url, const Headers& headers, const QByteArray& body,
                const QObject* receiver);
    void followReceiver(const QObject* receiver);

    int method;
    QString url;
    Headers headers;
    QByteArray body;
    // Set on the task's own thread when the receiver dies, read on the pool
    // thread. Shared with the connection that sets it, so a receiver dying
    // while the pool deletes the task never writes into a deleted task.
    std::shared_ptr<std::atomic<bool>> receiverGone;
    // The shut-down round the request was made in (NetworkShutdown).
    int round;
};
