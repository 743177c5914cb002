/*
 * Runs a helper program as a child process, passing the channel's name suffix and the actions, and
 * reads the JSON lines it prints. output_ gathers everything read from its stdout, and lines()
 * parses all of it again on each call, so earlier lines come back every time. waitFor and collect
 * read in short slices until a condition, a deadline or the process's end. finish and kill end the
 * process, and the destructor ends it if it still runs.
 */
#include "RpcPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

RpcPeer::RpcPeer(const RpcNames& names, const QStringList& actions, const QString& program) {
    // Drops as many characters as a default RpcNames segment name has, leaving what this channel's
    // name adds beyond it.
    const QString suffix = names.segment.mid(RpcNames().segment.size());
    // The program is looked for in the test executable's own directory.
    process_.setProgram(QCoreApplication::applicationDirPath() + "/" + program);
    process_.setArguments(QStringList{suffix} + actions);
    process_.start();
    process_.waitForStarted();
}

RpcPeer::~RpcPeer() {
    // The process gets the chance to exit on its own first. It is killed only if it is still
    // running after 3 s or ends abnormally.
    if (process_.state() != QProcess::NotRunning && finish(3000) < 0) {
        kill();
    }
}

void RpcPeer::act(const QByteArray& action) {
    // One action per line on the peer's stdin.
    process_.write(action + "\n");
    process_.waitForBytesWritten(1000);
}

QList<QJsonObject> RpcPeer::lines() {
    output_ += process_.readAllStandardOutput();
    QList<QJsonObject> out;
    // A trailing half-printed line, or any line that is not a JSON object, fails to parse and is
    // skipped; a half line is parsed once it is complete.
    for (const QByteArray& line : output_.split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject()) {
            out << doc.object();
        }
    }
    return out;
}

QList<QJsonObject> RpcPeer::calls() {
    QList<QJsonObject> out;
    for (const QJsonObject& line : lines()) {
        if (line.contains("call")) {
            out << line.value("call").toObject();
        }
    }
    return out;
}

bool RpcPeer::waitFor(const std::function<bool(const QList<QJsonObject>&)>& found, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!found(lines())) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            // The check runs once more after time runs out or the process exits, so lines printed
            // just before the end still count.
            return found(lines());
        }
        // Waits of at most 50 ms let the loop notice the process exiting.
        process_.waitForReadyRead(int(qMin<qint64>(left, 50)));
    }
    return true;
}

bool RpcPeer::waitForLine(const QString& key, int timeoutMs) {
    return waitFor(
        [&](const QList<QJsonObject>& all) {
            for (const QJsonObject& line : all) {
                if (line.contains(key)) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

bool RpcPeer::waitForCalls(int count, int timeoutMs) {
    // The lines argument is ignored, because calls() reads and filters the output itself.
    return waitFor([&](const QList<QJsonObject>&) { return calls().size() >= count; }, timeoutMs);
}

void RpcPeer::collect(int ms) {
    QElapsedTimer timer;
    timer.start();
    for (qint64 left = ms; left > 0 && process_.state() != QProcess::NotRunning;
         left = ms - timer.elapsed()) {
        // Reading in 20 ms slices keeps the pipe drained, so the peer never blocks on writing.
        process_.waitForReadyRead(int(qMin<qint64>(left, 20)));
        output_ += process_.readAllStandardOutput();
    }
}

int RpcPeer::finish(int timeoutMs) {
    // Closing stdin gives the peer end of input, its cue to close the channel and exit.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(timeoutMs)) {
        return -1;
    }
    // Pulls in the output printed before exit.
    lines();
    // A crash returns -1, just like a time-out, so callers cannot tell the two apart.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void RpcPeer::kill() {
    process_.kill();
    // Waiting here ensures the process is gone before the caller plants a new peer or checks the
    // channel.
    process_.waitForFinished(3000);
}
