#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>

#include "RpcNames.h"

// A paired process running beside the test on the channel of names (whose
// suffix it is given), working through its actions; more can be given while
// it runs. rpc_peer is an end of this system; plain_peer speaks only the
// frames and the semaphores.
class RpcPeer {
public:
    RpcPeer(const RpcNames& names, const QStringList& actions,
            const QString& program = QStringLiteral("rpc_peer"));
    ~RpcPeer();
    RpcPeer(const RpcPeer&) = delete;
    RpcPeer& operator=(const RpcPeer&) = delete;

    void act(const QByteArray& action);
    // The lines the peer printed so far.
    QList<QJsonObject> lines();
    // The calls it got, in order.
    QList<QJsonObject> calls();
    // Waits until a printed line satisfies found.
    bool waitFor(const std::function<bool(const QList<QJsonObject>&)>& found, int timeoutMs = 5000);
    bool waitForLine(const QString& key, int timeoutMs = 5000);
    bool waitForCalls(int count, int timeoutMs = 5000);
    // Keeps reading what it prints for ms milliseconds (or until it ends), so
    // that a busy peer never blocks on a full pipe.
    void collect(int ms);
    // Ends its input and waits for it to close the channel and exit; its exit code, or -1.
    int finish(int timeoutMs = 5000);
    void kill();
    QByteArray errorOutput() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray output_;
};
