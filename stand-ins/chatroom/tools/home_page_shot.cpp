// Takes the picture of a home page shown in the README: the page a click on a
// peer's avatar opens, in its page window of the embedded browser, after its
// button has reached the window. Run it where a display is, e.g.
//
//   xvfb-run -a build/bin/home_page_shot docs/home-page.png
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <set>

#include "HomePage.h"
#include "StandInUser.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"

namespace {

// Serves events until done() holds, at most timeoutMs.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: home_page_shot FILE.png\n");
        return 2;
    }
    if (VEKCEF::init() >= 0) {
        return 0;
    }
    int rc = 1;
    {
        QApplication app(argc, argv);
        const QString uid = StandInUser::uidOf(QStringLiteral("echo"));
        const QList<QWidget*> existing = QApplication::topLevelWidgets();
        const std::set<QWidget*> before(existing.begin(), existing.end());
        HomePage::show(uid);
        QWidget* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!before.count(widget)) {
                window = widget;
            }
        }
        const QString title = uid + QStringLiteral(" \u00b7 Home page");
        if (window && serveUntil([&] { return window->windowTitle() == title; }, 30000)) {
            const int browser = CefStandIn::browsers().back().id;
            CefStandIn::evaluate(browser, "document.getElementById('new-frame').click()");
            // Time for the engine to paint what the click changed.
            serveUntil([] { return false; }, 1500);
            const QPixmap shot = window->screen()->grabWindow(window->winId());
            if (shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
                std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
                rc = 0;
            }
        } else {
            std::fprintf(stderr, "the home page did not show\n");
        }
        delete window;
        VEKCEF::quit();
    }
    return rc;
}
