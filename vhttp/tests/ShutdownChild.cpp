// A program that ends its event loop while an HTTP request or a download still
// waits for a server that never answers, the way the client ends while an
// avatar is on its way. The shut-down tests run it as a child process:
//   vhttp_shutdown_child <request|download|managed-download> <url> <file> <instance>
// It holds the single-instance mutex <instance> as the launcher holds its own,
// ends its event loop when a line comes on standard input, and says on
// standard output:
//   "started" once it holds the instance ("already running" and -1 otherwise),
//   "result <code>" for the request's result, "done" for a finished download,
//   "loop ended" once its event loop has returned.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>

#include <unistd.h>

#include <cstdio>

#include "Download.h"
#include "DownloadManager.h"
#include "HttpManager.h"
#include "platform/windows.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        return 2;
    }
    const QString mode = args[1];
    const QString url = args[2];
    const QString file = args[3];
    HANDLE instance = CreateMutexA(nullptr, TRUE, args[4].toUtf8().constData());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        say(QStringLiteral("already running"));
        return -1;
    }
    say(QStringLiteral("started"));

    QObject receiver;
    bool answered = false;
    auto done = [](int code, const QString&, const QString&) {
        say(code == 200 ? QStringLiteral("done") : QStringLiteral("download %1").arg(code));
    };
    if (mode == QLatin1String("request")) {
        HttpManager::GetInstance()->Get(url, {}, &receiver,
                                        [&answered](int code, const QByteArray&) {
                                            say(QStringLiteral("result %1").arg(code));
                                            answered = true;
                                        });
    } else if (mode == QLatin1String("download")) {
        VEK::Download(url, file, QStringLiteral("tag"), &receiver, done, nullptr);
    } else if (mode == QLatin1String("managed-download")) {
        DownloadManager::GetInstance()->Download(url, file, QStringLiteral("tag"), &receiver, done,
                                                 nullptr);
    } else {
        return 2;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    say(QStringLiteral("loop ended"));

    // A request's caller still hears how it ended, once anything runs the
    // events of its thread again.
    QElapsedTimer waited;
    waited.start();
    while (mode == QLatin1String("request") && !answered && waited.elapsed() < 2000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    CloseHandle(instance);
    return 0;
}
