#pragma once

#include <QString>

#include <functional>

// The program's entry: crash dumps, the browser's claim on its sub-processes,
// a single instance, the application with its style sheet and the services of
// common, the login form, and after a login the hand-over to the IM hub, the
// chat-room facade and the private-chat window; when the event loop ends it
// shuts these down in order.
class Launcher {
public:
    // Named for the whole session: a second copy of the program sees it taken.
    static constexpr const char* kInstanceMutexName = "{32FCBA73-176B-8888-BC5B-7E937B4BE832}";

    // The whole program: 0 for a browser sub-process or after a normal run, -1
    // when another instance runs (for this user, or on this data folder) or
    // the instance cannot be made sure of; then the reason goes to the error
    // output and the log.
    int run(int& argc, char** argv);

    // The application's local data folder, as QStandardPaths gives it once the
    // application exists, for a program named as program (argv[0]) before then.
    static QString dataFolder(const char* program);
    // Takes the single-instance mutex, then the data folder: one program to a
    // data folder, whatever runtime folder each has. False, with the reason
    // said, when either is another's or cannot be had.
    static bool takeInstance(const QString& dataFolder);

    // Start-up once the application exists: log, components, current folder,
    // style sheet, HTTP environment, app kit, caches, and the login form.
    void startUp();
    // Runs the event loop, which closing the last window does not end.
    int runEventLoop();
    // What the login form calls back with the environment chosen at login; only
    // the first call with an environment of the key table acts.
    void handOff(int env);
    // Undoes the hand-off, if one happened, then stops the browser.
    void shutDown();

    bool loggedIn() const { return loggedIn_; }
    // The program's style sheet under appDir; empty when it cannot be read.
    static QString styleSheet(const QString& appDir);

private:
    // Says why the program does not start: on the error output and in the log.
    static void refuse(const QString& dataFolder, const QString& why);

    // The single-instance mutex, open for the life of the process (the system
    // closes it at exit); a static member, so it stays reachable until then.
    static void* instance_;
    // The data folder, held with no sharing for the life of the process.
    static void* dataLock_;

    bool loggedIn_ = false;
};
