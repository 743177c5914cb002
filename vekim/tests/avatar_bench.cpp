// What a hostile avatar host costs the window: one kind of answer per run,
// fetched through the avatar cache from a local server, while a 5 ms timer on
// the GUI thread records the longest time the thread went without returning
// to the event loop, and the process its peak resident memory.
//
//   avatar_bench ROW [--max-busy-ms X] [--max-peak-mb Y]
//
// ROW is one of: png-text, jpeg-scans, gzip, slow-hosts, fifo, big-jpeg.
// Exits non-zero when a given limit was passed or the run did not settle.
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "GuiBlockMeter.h"
#include "HostileImages.h"
#include "LogCapture.h"
#include "ResidentMemory.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

namespace {

// Reads the process's peak resident set size in kB from the VmHWM line of /proc/self/status, and
// gives 0 when the file cannot be opened or has no such line; "VmHWM:    204800 kB" loses its
// six-character label, is trimmed to "204800 kB", and its first space-separated field gives
// 204800.
qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// Ends the process when the GUI thread does not come back to its event loop
// at all.
class Watchdog : public QObject {
public:
    // The timer lives on the constructing thread, so its ticks every 5 ms prove that thread's
    // event loop is running; the second thread checks every 100 ms and, once the last tick is more
    // than 20000 ms old, prints and ends the process with code 3 without running destructors.
    Watchdog() {
        beat = QDateTime::currentMSecsSinceEpoch();
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this,
                [this] { beat = QDateTime::currentMSecsSinceEpoch(); });
        timer.start();
        thread = std::thread([this] {
            while (!stopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (QDateTime::currentMSecsSinceEpoch() - beat > 20000) {
                    std::printf("GUI thread blocked for more than 20 s: ended\n");
                    std::fflush(stdout);
                    _exit(3);
                }
            }
        });
    }
    // The checking thread sees the flag within one 100 ms sleep, so the join waits at most about
    // that long.
    ~Watchdog() override {
        stopping = true;
        thread.join();
    }

private:
    QTimer timer;
    // Written by the GUI thread and read by the checking thread, hence atomic.
    std::atomic<qint64> beat{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Polls the condition, running events for up to 20 ms and sleeping 2 ms between polls; the
// condition is tested before the deadline, so it may still succeed on the last round, and false
// means the ms limit passed first.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(ms)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareTestEnvironment();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: avatar_bench ROW [--max-busy-ms X] [--max-peak-mb Y]\n");
        return 2;
    }
    const QByteArray row = argv[1];
    // A negative limit means none was given; only values of at least 0 are compared below.
    double maxBusyMs = -1;
    double maxPeakMb = -1;
    // Options are read in pairs, so an option without a value after it is ignored, and an unknown
    // option is skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--max-busy-ms")) {
            maxBusyMs = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-peak-mb")) {
            maxPeakMb = std::atof(argv[i + 1]);
        }
    }

    TestHttpServer hostile;
    TestHttpServer normal;
    // A fresh tag per run keeps the served paths, and so their cache files, apart from those of
    // any earlier run.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TestHttpServer::Response answer;
    answer.contentType = "image/png";
    QStringList urls;
    // For fifo the answer keeps its empty body; for slow-hosts it is an endless answer trickled
    // every 500 ms.
    if (row == "png-text") {
        answer.body = HostileImages::textChunkPng(4140, 1000 * 1000);
    } else if (row == "jpeg-scans") {
        answer.body = HostileImages::progressiveJpeg(381124);
    } else if (row == "gzip") {
        answer.body = HostileImages::gzipZeros(2048);
        answer.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
    } else if (row == "big-jpeg") {
        answer.body = HostileImages::largeJpeg(4096, 3000);
    } else if (row == "slow-hosts") {
        answer.endless = true;
        answer.trickleMs = 500;
    } else if (row != "fifo") {
        std::fprintf(stderr, "unknown row %s\n", row.constData());
        return 2;
    }
    // Eight slow URLs on one server for slow-hosts, one URL for every other row.
    const int count = row == "slow-hosts" ? 8 : 1;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/%1/%2.img").arg(tag).arg(i);
        hostile.route(path, answer);
        urls << hostile.url(path);
    }
    // The cache files are known before fetching, both to plant the pipe and to remove them all at
    // the end.
    QStringList files;
    for (const QString& url : urls) {
        files << AvatarCache::cacheFile(AvatarCache::requestUrl(url));
    }
    // A named pipe where the cache file would be, so the cache finds a pipe instead of a regular
    // file.
    if (row == "fifo") {
        QDir().mkpath(QFileInfo(files.first()).absolutePath());
        if (::mkfifo(QFile::encodeName(files.first()).constData(), 0600) != 0) {
            std::perror("mkfifo");
            return 2;
        }
    }
    // Zero for fifo and slow-hosts, whose answers have no fixed body.
    std::printf("row %s: %lld bytes on the wire\n", row.constData(),
                static_cast<long long>(answer.body.size()));

    LogCapture log;
    QWidget requester;
    QVector<AvatarView*> views;
    // The peak from here on: what making the answers took does not count.
    {
        // Writing 5 to clear_refs resets the kernel's peak resident size, so VmHWM read later
        // counts only from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) {
            clear.write("5");
        }
    }
    // Subtracted from the peak later, so memory already in use does not count.
    const qint64 before = residentKb();
    QElapsedTimer clock;
    GuiBlockMeter meter;
    Watchdog watchdog;
    clock.start();
    for (const QString& url : urls) {
        views << new AvatarView(&requester);
        AvatarCache::show(views.last(), url, &requester, QStringLiteral("mallory"));
    }
    bool settled = false;
    if (row == "slow-hosts") {
        // A normal avatar of another host, asked for once the slow ones run.
        QTest::qWait(1000);
        TestHttpServer::Response picture;
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&picture.body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString path = QStringLiteral("/%1/normal.png").arg(tag);
        normal.route(path, picture);
        const QString url = normal.url(path);
        files << AvatarCache::cacheFile(AvatarCache::requestUrl(url));
        auto* view = new AvatarView(&requester);
        AvatarCache::show(view, url, &requester, QStringLiteral("alice"));
        // The view's path before the picture arrives; a different path, with a non-null avatar,
        // means the picture was shown.
        const QString initials = view->avatarPath();
        QElapsedTimer shown;
        shown.start();
        settled = waitFor(
            [&] { return !view->avatar().isNull() && view->avatarPath() != initials; }, 60000);
        std::printf("normal avatar %s after %.2f s\n", settled ? "shown" : "NOT shown",
                    shown.nsecsElapsed() / 1e9);
    } else {
        // The run settles on the first log line that starts with one of the two prefixes and names
        // this request, or on the view changing its path.
        const QString request = AvatarCache::requestUrl(urls.first());
        const QString initials = views.first()->avatarPath();
        settled = waitFor(
            [&] {
                for (const QString& line : log.lines()) {
                    if (line.contains(request) &&
                        (line.startsWith("avatar -- ") || line.startsWith("download -- "))) {
                        return true;
                    }
                }
                return views.first()->avatarPath() != initials;
            },
            60000);
        // Runs events for 300 ms more so work that follows the settling point still reaches the
        // meter and the peak.
        waitFor([] { return false; }, 300);
        std::printf("picture %s\n",
                    views.first()->avatarPath() != initials ? "shown" : "not shown");
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double busy = meter.longestMs();
    // For example a peak of 512000 kB against 409600 kB before gives 102400 kB, printed as 100.0
    // MB.
    const double peakMb = (peakKb() - before) / 1024.0;
    for (const QString& line : log.lines()) {
        if (line.startsWith("avatar -- ") || line.startsWith("download -- ")) {
            std::printf("log: %s\n", qPrintable(line.left(200)));
        }
    }
    std::printf("row %s: %s in %.2f s, GUI thread longest busy %.1f ms, peak resident +%.1f MB\n",
                row.constData(), settled ? "settled" : "NOT settled", seconds, busy, peakMb);
    // Removes the planted pipe and every cache file, the normal avatar's included, so a later run
    // starts without them.
    for (const QString& file : files) {
        QFile::remove(file);
    }
    bool ok = settled;
    if (maxBusyMs >= 0 && busy > maxBusyMs) {
        ok = false;
    }
    if (maxPeakMb >= 0 && peakMb > maxPeakMb) {
        ok = false;
    }
    // Needed because _exit ends the process without flushing stdio buffers.
    std::fflush(stdout);
    // The slow transfers would keep the pool's threads until their time-out.
    _exit(ok ? 0 : 1);
}
