// Shows one avatar address through the avatar cache, as the window does at
// start, and says on its output what happens, line by line:
//   run FOLDER    the run's folder of pictures (empty when none)
//   log TEXT      each log line
//   shown FILE    the picture the view shows, once it is not the initials
// It ends once the picture is shown or the cache has said why not, or after
// --wait-ms (default 20000); the tests also kill it on the way.
//
//   avatar_cache_child URL [--wait-ms N]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "RunFolder.h"
#include "TestEnvironment.h"

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool settled = false;

void onMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    say("log " + message.toUtf8());
    if (message.startsWith(QLatin1String("avatar -- "))) {
        settled = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareTestEnvironment();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: avatar_cache_child URL [--wait-ms N]\n");
        return 2;
    }
    const QString url = QString::fromUtf8(argv[1]);
    const int waitMs = argc > 3 ? QByteArray(argv[3]).toInt() : 20000;
    qInstallMessageHandler(onMessage);

    QWidget requester;
    auto* view = new AvatarView(&requester);
    AvatarCache::show(view, url, &requester, QStringLiteral("child"));
    const QString initials = view->avatarPath();
    say("run " + RunFolder::path().toUtf8());
    QElapsedTimer clock;
    clock.start();
    while (!settled && view->avatarPath() == initials && !clock.hasExpired(waitMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (view->avatarPath() != initials) {
        say("shown " + view->avatarPath().toUtf8());
    }
    return 0;
}
