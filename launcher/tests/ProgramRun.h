#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A user session of its own for runs of the real program: home, data, runtime
// and temporary folders in one temporary folder, so that runs of parallel
// tests never meet (the single-instance mutex, the local socket and the data
// folder all live in them). The runs' IM runtimes journal to a file here, and
// the login form takes commands on standard input.
class Session {
public:
    Session();

    QProcessEnvironment environment() const;
    // The session's runtime and temporary folders.
    QString runtimeDir() const { return root_.path() + QStringLiteral("/runtime"); }
    QString tmpDir() const { return root_.path() + QStringLiteral("/tmp"); }
    // Runs from now on see no runtime folder, as outside a login session.
    void dropRuntimeDir() { withRuntime_ = false; }
    // Runs from now on see the runtime folder again.
    void restoreRuntimeDir() { withRuntime_ = true; }
    // Runs from now on show their windows on this X display (":N") rather
    // than offscreen, and so draw with OpenGL.
    void useDisplay(const QString& display) { display_ = display; }
    // The folder of the runs' caches.
    QString cacheDir() const { return root_.path() + QStringLiteral("/cache"); }
    // The program's local data folder, where its log and dumps go, and the
    // folder it is made in.
    QString dataDir() const;
    QString dataHome() const { return root_.path() + QStringLiteral("/data"); }
    QString dumpDir() const { return dataDir() + QStringLiteral("/dump"); }
    // Every IM runtime call of every run so far: {"fn","args"} objects in order.
    QJsonArray journal() const;
    // The function names of journal(), in order.
    QStringList journalFunctions() const;
    // Everything the runs logged so far.
    QString log() const;

private:
    QTemporaryDir root_;
    bool withRuntime_ = true;
    QString display_;
};

// An X server of its own (Xvfb) for runs that need a real display; empty
// display() when none could be started.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// One run of the program, killed at the end of the test if still running.
class ProgramRun {
public:
    explicit ProgramRun(const Session& session, const QStringList& arguments = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Waits for a line on standard output equal to line.
    bool waitForLine(const QString& line, int timeoutMs = 20000);
    bool sawLine(const QString& line);
    void send(const QByteArray& command);
    bool waitForExit(int timeoutMs = 20000);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    QStringList lines();
    QByteArray errors() { return errors_ += process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
};
