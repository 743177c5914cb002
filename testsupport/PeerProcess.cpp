/*
 * Starts a peer program from the test binary's folder, passing the socket name and the actions as
 * arguments. Its standard output is read as lines, each a two-element JSON array of type and text.
 * The waits poll their conditions while serving the event loop.
 */
#include "PeerProcess.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

// The pid plus 12 hex characters of a random UUID keep names apart across runs and concurrent
// processes.
QString uniqueSocketName() {
    return QStringLiteral("corvala-ipc-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

PeerProcess::PeerProcess(const QString& socketName, const QStringList& actions,
                         const QString& program) {
    process_.setProgram(QCoreApplication::applicationDirPath() + "/" + program);
    process_.setArguments(QStringList{socketName} + actions);
    process_.start();
    // A failure to start is not reported here; running() is then false.
    process_.waitForStarted();
}

// Kills a peer that is still running, so a failed test does not leave it behind.
PeerProcess::~PeerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

// Reparses all output gathered so far on each call, so the list always starts from the first
// message. Lines that are not two-element arrays are skipped, including a partial last line, which
// is read once complete on a later call.
QList<QPair<int, QString>> PeerProcess::messages() {
    output_ += process_.readAllStandardOutput();
    QList<QPair<int, QString>> out;
    for (const QByteArray& line : output_.split('\n')) {
        const QJsonArray message = QJsonDocument::fromJson(line).array();
        if (message.size() == 2) {
            out.append(qMakePair(message[0].toInt(), message[1].toString()));
        }
    }
    return out;
}

bool PeerProcess::waitForMessages(int count, int timeoutMs) {
    return waitUntil([&] { return messages().size() >= count; }, timeoutMs);
}

bool PeerProcess::waitForExit(int timeoutMs) {
    return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
}
