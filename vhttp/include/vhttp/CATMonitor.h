#pragma once

#include "CatRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <mutex>

#include <vhttp/vhttp_export.h>

class QNetworkAccessManager;
class QThread;
class QTimer;

// Collects one record for every completed HttpManager request and, every 15
// seconds, posts all records collected since the last batch to the monitoring
// broker: one tab-separated line per record, the whole batch gzip-compressed.
// All of its network work runs on a thread of its own.
//
// The broker's host is fixed at build time (VHTTP_CAT_BROKER); the
// environment variable CORVALA_CAT_BROKER, "host" or "host:port", overrides it
// at run time, for a staging broker or a test.
class VHTTP_EXPORT CATMonitor : public QObject {
    Q_OBJECT
public:
    static CATMonitor* GetInstance();

    // The client's identity, sent with every batch from now on.
    void initCAT(QString unionId, QString version);

    // Queues the record of one completed request, stamped with the current
    // time. Callable from any thread; never waits for the network.
    void addRecord(const QString& url, int error, int status, const QByteArray& request,
                   const QByteArray& response, int elapsed);

    ~CATMonitor() override;

private:
    CATMonitor();

    // One timer tick, on the monitor's thread: send whatever was collected.
    void batch();
    void upload(const QString& unionId, const QByteArray& body);

    QThread* thread;
    QTimer* timer;
    QString unionId;
    QString version;
    std::deque<CatRecord> records;
    QNetworkAccessManager* manager;
    std::mutex lock;  // guards records and the identity

    friend struct CATMonitorTestAccess;
};
