// What a page window of the embedded browser costs: the time from
// VEKCEF::loadURL to the program's own home page shown (its script has set
// the window title), and the memory each window adds, counted over this
// process and the engine's helper processes (proportional set sizes, so that
// memory shared between them is counted once). The first window includes the
// engine's start. Exits non-zero when a page did not show.
//
//   browser_bench [--windows N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "VekCef.h"

namespace {

int parentOf(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The command name may hold spaces; the fields after it are plain.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toInt() : -1;
}

// This process and all its descendants.
std::vector<int> family() {
    std::vector<int> members{static_cast<int>(QCoreApplication::applicationPid())};
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (size_t i = 0; i < members.size(); ++i) {
        for (const QString& pid : pids) {
            bool number = false;
            const int id = pid.toInt(&number);
            if (number && parentOf(pid) == members[i]) {
                members.push_back(id);
            }
        }
    }
    return members;
}

long pssKb(int pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            return line.mid(4).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

long familyPssKb() {
    long total = 0;
    for (int pid : family()) {
        total += pssKb(pid);
    }
    return total;
}

QWidget* newPageWindow(const std::set<QWidget*>& before) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!before.count(widget) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int windows = 4;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0) {
            windows = std::max(2, std::atoi(argv[i + 1]));
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (VEKCEF::init() >= 0) {
        return 0;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        const QString page =
            QCoreApplication::applicationDirPath() + QStringLiteral("/resource/pages/home.html");
        const QString url = QUrl::fromLocalFile(page).toString() + QStringLiteral("?account=bench");
        const QString title = QStringLiteral("bench 的主页");

        std::vector<QPointer<QWidget>> opened;
        long before = familyPssKb();
        std::vector<double> shownMs;
        std::vector<long> addedKb;
        for (int i = 0; i < windows; ++i) {
            const QList<QWidget*> existing = QApplication::topLevelWidgets();
            const std::set<QWidget*> known(existing.begin(), existing.end());
            QElapsedTimer clock;
            clock.start();
            VEKCEF::loadURL(url.toUtf8().constData(), 720, 560);
            QWidget* window = newPageWindow(known);
            // A real event loop, as the program runs: the engine does its work
            // on this thread's events.
            QEventLoop loop;
            if (window) {
                QObject::connect(window, &QWidget::windowTitleChanged, &loop,
                                 [&](const QString& now) {
                                     if (now == title) {
                                         loop.quit();
                                     }
                                 });
                QTimer::singleShot(30000, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (!window || window->windowTitle() != title) {
                std::fprintf(stderr, "window %d: the page did not show\n", i + 1);
                rc = 1;
                break;
            }
            shownMs.push_back(clock.nsecsElapsed() / 1e6);
            opened.push_back(window);
            // Let the engine settle before counting what the window holds.
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
            const long now = familyPssKb();
            addedKb.push_back(now - before);
            before = now;
        }
        for (size_t i = 0; i < shownMs.size(); ++i) {
            std::printf("window %zu: shown in %.0f ms, memory added %ld KiB%s\n", i + 1, shownMs[i],
                        addedKb[i], i == 0 ? " (engine start included)" : "");
        }
        if (shownMs.size() > 1) {
            double ms = 0;
            long kb = 0;
            for (size_t i = 1; i < shownMs.size(); ++i) {
                ms += shownMs[i];
                kb += addedKb[i];
            }
            const double further = static_cast<double>(shownMs.size() - 1);
            std::printf("each further window: %.0f ms, %.0f KiB on average\n", ms / further,
                        kb / further);
        }
        for (const QPointer<QWidget>& window : opened) {
            delete window.data();
        }
        VEKCEF::quit();
    }
    return rc;
}
