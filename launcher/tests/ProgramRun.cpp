#include "ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Relative to the session root; environment() hands it to the runtimes and journal() reads it
// back.
const char kJournal[] = "/journal.jsonl";

}  // namespace

Session::Session() {
    QDir root(root_.path());
    for (const char* folder : {"home", "data", "config", "cache", "runtime", "tmp"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    // Qt accepts only a private runtime folder; the program keeps its own
    // in the home when there is none, and only in a home closed to others'
    // writes, whatever the umask.
    for (const char* folder : {"runtime", "home"}) {
        // Owner-only access (0700) on both folders.
        QFile::setPermissions(root.filePath(QString::fromLatin1(folder)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QProcessEnvironment Session::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = root_.path();
    env.insert(QStringLiteral("HOME"), root + "/home");
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + "/cache");
    // Without a runtime folder the program must fall back to one in the home, which the
    // permissions above allow.
    if (withRuntime_) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/runtime");
    } else {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    env.insert(QStringLiteral("TMPDIR"), root + "/tmp");
    // No display means the offscreen platform; a display means xcb on it.
    if (display_.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        // Under the sanitizers: the X keyboard library hands strndup a text
        // without its end within the bound, which strndup allows and the
        // strict string checks do not; D-Bus and the OpenGL drivers keep
        // memory to the end from frames without names, which no suppression
        // can match. Runs on a display are about drawing, not leaks.
        const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Added only when the run already uses a sanitizer.
        if (!sanitizer.isEmpty()) {
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + QStringLiteral(":strict_string_checks=0:detect_leaks=0"));
        }
    }
    env.insert(QStringLiteral("CHATROOM_CONTROL"), QStringLiteral("1"));
    // The runtimes journal into the session root, not the data folder.
    env.insert(QStringLiteral("NIM_STANDIN_JOURNAL"), root + kJournal);
    return env;
}

QString Session::dataDir() const {
    // XDG_DATA_HOME plus the program's own folder, which is where log() looks for the logs.
    return root_.path() + QStringLiteral("/data/corvala");
}

QJsonArray Session::journal() const {
    QJsonArray entries;
    QFile file(root_.path() + kJournal);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    // Same parsing as the hand-off fixture: lines that are not JSON objects are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonDocument entry = QJsonDocument::fromJson(line);
        if (entry.isObject()) {
            entries.append(entry.object());
        }
    }
    return entries;
}

QStringList Session::journalFunctions() const {
    QStringList names;
    for (const QJsonValue& entry : journal()) {
        names << entry.toObject().value(QStringLiteral("fn")).toString();
    }
    return names;
}

QString Session::log() const {
    QString text;
    const QDir dir(dataDir());
    // All log files, in name order, joined into one text.
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

VirtualDisplay::VirtualDisplay() {
    // The server picks a free display and writes its number on its output.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    // If the server does not start, display_ stays empty.
    if (!server_.waitForStarted(5000)) {
        return;
    }
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Reads until a full line arrives, ten seconds pass or the server ends, polling every 100 ms.
    while (!output.contains('\n') && !timer.hasExpired(10000) &&
           server_.state() == QProcess::Running) {
        server_.waitForReadyRead(100);
        output += server_.readAllStandardOutput();
    }
    bool ok = false;
    // Output of 99 plus a newline gives :99. Output that is not a number leaves display_ empty.
    const int number = output.trimmed().toInt(&ok);
    if (ok) {
        display_ = QStringLiteral(":%1").arg(number);
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // Asks the server to end, and kills it only if it is still running five seconds later.
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

ProgramRun::ProgramRun(const Session& session, const QStringList& arguments) {
    // The program binary lies beside the test binary.
    process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/corvala"));
    process_.setArguments(arguments);
    process_.setProcessEnvironment(session.environment());
    process_.start();
    process_.waitForStarted(10000);
}

ProgramRun::~ProgramRun() {
    // A child still running when the run goes out of scope is killed, so it does not outlive the
    // case.
    if (running()) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QStringList ProgramRun::lines() {
    // output_ keeps everything read so far. Each call splits the whole of it again, so it returns
    // every line from the start, each trimmed, with a partial last line as it stands.
    output_ += process_.readAllStandardOutput();
    QStringList out;
    for (const QByteArray& line : output_.split('\n')) {
        out << QString::fromUtf8(line).trimmed();
    }
    return out;
}

bool ProgramRun::sawLine(const QString& line) {
    // Only a whole trimmed line matches, not a line that merely contains the text.
    return lines().contains(line);
}

bool ProgramRun::waitForLine(const QString& line, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!sawLine(line)) {
        // On exit or timeout it looks once more, so output written just before the end is not
        // missed.
        if (!running() || timer.hasExpired(timeoutMs)) {
            return sawLine(line);
        }
        process_.waitForReadyRead(50);
    }
    return true;
}

void ProgramRun::send(const QByteArray& command) {
    // Each command is one line, and the call waits up to five seconds for it to be written.
    process_.write(command + '\n');
    process_.waitForBytesWritten(5000);
}

bool ProgramRun::waitForExit(int timeoutMs) {
    // waitForFinished returns false for a process that had already ended, which the running() test
    // covers.
    const bool ended = process_.waitForFinished(timeoutMs) || !running();
    // Drains what is left in the output pipe into output_, so lines() after the exit has all of
    // it.
    lines();
    errors();
    return ended;
}
