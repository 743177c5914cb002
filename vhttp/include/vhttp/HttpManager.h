#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

#include <vhttp/vhttp_export.h>

class QThreadPool;

// Pooled HTTP GET and POST with the caller's raw headers. Each request waits
// at most 30 seconds, is logged, is reported to CATMonitor, and delivers one
// result to the caller's receiver, on the receiver's thread:
//   9998 and an empty body when no answer came in time;
//   9999 and an empty body when the reply failed (network failure, or an HTTP
//        error status that Qt Network counts as an error);
//   otherwise the HTTP status and the whole response body.
class VHTTP_EXPORT HttpManager : public QObject {
    Q_OBJECT
public:
    static HttpManager* GetInstance();

    // Maximum number of requests that run at once.
    void Init(int n);

    // All four return at once. `slot` is a slot name in Qt's string form
    // taking (int, const QByteArray&); `callback` runs on the thread of
    // `receiver`. Headers are set in the given order.
    void Get(QString url, QVector<QPair<QByteArray, QByteArray>> headers, const QObject* receiver,
             const char* slot);
    void Get(QString url, QVector<QPair<QByteArray, QByteArray>> headers, const QObject* receiver,
             std::function<void(int, const QByteArray&)> callback);
    void Post(QString url, QVector<QPair<QByteArray, QByteArray>> headers, QByteArray body,
              const QObject* receiver, const char* slot);
    void Post(QString url, QVector<QPair<QByteArray, QByteArray>> headers, QByteArray body,
              const QObject* receiver, std::function<void(int, const QByteArray&)> callback);

    ~HttpManager() override;

private:
    HttpManager();

    QThreadPool* pool;
};
