#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Serves the event loop until done() holds or the time is up; returns done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A socket name no other test, run or process uses.
QString uniqueSocketName();

// A peer program running beside the test (ipc_peer unless named), in the
// client role of the channel named socketName, working through its actions.
class PeerProcess {
public:
    PeerProcess(const QString& socketName, const QStringList& actions,
                const QString& program = QStringLiteral("ipc_peer"));
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The (type, data) pairs the peer printed so far.
    QList<QPair<int, QString>> messages();
    bool waitForMessages(int count, int timeoutMs = 5000);
    bool waitForExit(int timeoutMs = 5000);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    QByteArray errorOutput() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray output_;
};
