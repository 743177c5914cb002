// How fast incoming messages get onto an open chat page, and what they cost in
// memory: the stand-in runtime delivers --count messages of one peer, and they
// travel the whole chain (binding, IM client, hub, manager, window) onto the
// page that is shown. One run measures, in this order:
//
// - the chain without the page: as many messages of a peer whose session has
//   no page, which pass everything up to the window;
// - the page: time per message until every bubble is on the page, and until
//   the page has finished (no work left in the event loop, the list laid out
//   and painted), with the growth of the resident set at both points;
// - a burst of --burst more messages onto that page, delivered from another
//   thread, while a 2 ms timer on the GUI thread records the longest time the
//   thread went without returning to the event loop.
//
// Exits non-zero when a message went missing, a receipt was not sent once, or
// a given limit was passed.
//
//   chat_bench [--count N] [--burst M] [--max-ms-per-message X]
//              [--max-kb-per-message Y] [--max-busy-ms Z]
#include <json/json.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <msghub/MsgHub.h>

#include "BenchMessage.h"
#include "ChatPage.h"
#include "GuiBlockMeter.h"
#include "ImManager.h"
#include "LoginCache.h"
#include "MessageItem.h"
#include "NimControl.h"
#include "ResidentMemory.h"
#include "SessionForm.h"
#include "SessionPresenter.h"
#include "TestEnvironment.h"

namespace {

Json::Value incoming(const std::string& from, int n) {
    return benchMessage("bench", from, n);
}

// Counts the paint events of the list's viewport.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* viewport) { viewport->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct Page {
    ChatPage* page;
    QListWidget* list;
    PaintCounter* paints;

    // The bubbles in the list's rows (a page holds a bounded number).
    int bubbles() const {
        int n = 0;
        for (int i = 0; i < list->count(); ++i) {
            n += qobject_cast<MessageItem*>(list->itemWidget(list->item(i))) != nullptr;
        }
        return n;
    }

    // The list is laid out: scrolled to the bottom, with the last row's widget
    // where the row is.
    bool laidOut() const {
        QListWidgetItem* last = list->item(list->count() - 1);
        QWidget* widget = last ? list->itemWidget(last) : nullptr;
        QScrollBar* bar = list->verticalScrollBar();
        return widget && list->isVisible() && widget->isVisible() &&
               widget->geometry() == list->visualItemRect(last) && bar->value() == bar->maximum();
    }
};

// Processes events until the page has finished: the list has been laid out and
// painted since `paintsBefore`, and a few rounds in a row found nothing to do.
// Returns false when that takes longer than the time limit.
bool settle(const Page& p, int paintsBefore, const QElapsedTimer& timer) {
    int quietRounds = 0;
    while (!timer.hasExpired(600000)) {
        const int paints = p.paints->paints;
        QElapsedTimer round;
        round.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const bool quiet = round.nsecsElapsed() < 200000 && paints == p.paints->paints;
        quietRounds = quiet ? quietRounds + 1 : 0;
        if (quietRounds >= 3 && p.paints->paints > paintsBefore && p.laidOut()) {
            return true;
        }
    }
    return false;
}

bool waitFor(const std::function<bool()>& done, const QElapsedTimer& timer) {
    while (!done() && !timer.hasExpired(600000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000;
    int burst = 1000;
    double maxMs = 0;
    double maxKb = 0;
    double maxBusyMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--count")) {
            count = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--burst")) {
            burst = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-ms-per-message")) {
            maxMs = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-kb-per-message")) {
            maxKb = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-busy-ms")) {
            maxBusyMs = std::atof(argv[i + 1]);
        }
    }
    if (count < 1) {
        std::fprintf(stderr, "chat_bench: --count must be at least 1\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    prepareTestEnvironment();
    QApplication app(argc, argv);

    NimControl ctl;
    if (!ctl.loaded()) {
        std::fprintf(stderr, "chat_bench: no stand-in runtime\n");
        return 2;
    }
    ctl.reset();
    UserInfo me;
    me.uid = "u-me";
    me.name = "Me";
    LoginCache::ins()->setUserInfo(me);
    if (!MsgHub::ins()->initNIM("bench-key")) {
        std::fprintf(stderr, "chat_bench: IM client did not start\n");
        return 2;
    }
    VEKIM::ins()->init();
    VEKIM::ins()->openSession("u-bob", "bob", "Bob", "", "u-me", "me", "", true);
    auto* chatPage = static_cast<ChatPage*>(
        ImManager::ins()->presenter()->window()->findChild<QStackedWidget*>()->currentWidget());
    auto* list = chatPage->findChild<QListWidget*>();
    PaintCounter paints(list->viewport());
    const Page p{chatPage, list, &paints};
    int rc = 0;

    // One message of each peer first, so that what every first message sets up
    // (fonts, images, style, the session's entries) is not counted.
    QElapsedTimer warmUp;
    warmUp.start();
    ctl.fire("nim_talk_reg_receive_cb", incoming("bob", 0));
    ctl.fire("nim_talk_reg_receive_cb", incoming("carol", 0));
    waitFor([&] { return p.bubbles() >= 1 && ImManager::ins()->receivedIn("carol").size() >= 1; },
            warmUp);
    settle(p, 0, warmUp);
    ctl.waitIdle();
    QTest::qWait(50);

    // The chain without the page.
    qint64 rssBefore = residentKb();
    QElapsedTimer timer;
    timer.start();
    for (int n = 1; n <= count; ++n) {
        ctl.fire("nim_talk_reg_receive_cb", incoming("carol", n));
    }
    waitFor([&] { return ImManager::ins()->receivedIn("carol").size() >= count + 1; }, timer);
    const qint64 chainNs = timer.nsecsElapsed();
    const qint64 chainKb = residentKb() - rssBefore;
    const int chainGot = ImManager::ins()->receivedIn("carol").size() - 1;
    ctl.waitIdle();
    QTest::qWait(50);

    // The page.
    const int rowsBefore = list->count();
    const int paintsBefore = paints.paints;
    rssBefore = residentKb();
    timer.restart();
    for (int n = 1; n <= count; ++n) {
        ctl.fire("nim_talk_reg_receive_cb", incoming("bob", n));
    }
    // The page keeps the newest of them.
    const int wanted = count + 1;
    const auto taken = [] { return ImManager::ins()->receivedIn("bob").size(); };
    const auto onPage = [](int n) { return qMin(n, ChatPage::kMostBubbles); };
    waitFor([&] { return taken() >= wanted && p.bubbles() >= onPage(wanted); }, timer);
    const qint64 arrivedNs = timer.nsecsElapsed();
    const qint64 arrivedKb = residentKb() - rssBefore;
    const bool settled = settle(p, paintsBefore, timer);
    const qint64 finishedNs = timer.nsecsElapsed();
    const qint64 finishedKb = residentKb() - rssBefore;
    const int got = taken() - 1;

    const double chainMs = chainNs / 1e6 / count;
    const double arrivedMs = arrivedNs / 1e6 / count;
    const double finishedMs = finishedNs / 1e6 / count;
    const double finishedKbPer = double(finishedKb) / count;
    std::printf(
        "messages %d; without the page received %d; onto the page received %d, "
        "rows before %d after %d\n",
        count, chainGot, got, rowsBefore, list->count());
    std::printf("chain without the page:  %.3f ms a message, %.2f kB a message\n", chainMs,
                double(chainKb) / count);
    std::printf("page, bubbles on it:     %.3f ms a message, %.2f kB a message\n", arrivedMs,
                double(arrivedKb) / count);
    std::printf("page, finished%s: %.3f ms a message, %.2f kB a message (total %.1f ms)\n",
                settled ? "        " : " (NOT)  ", finishedMs, finishedKbPer, finishedNs / 1e6);
    std::printf("stored for receipts: %d\n", ImManager::ins()->receivedIn("bob").size());
    if (chainGot != count || got != count || p.bubbles() != onPage(wanted)) {
        std::fprintf(stderr, "chat_bench: %d and %d of %d messages arrived\n", chainGot, got,
                     count);
        rc = 1;
    }
    if (!settled) {
        std::fprintf(stderr, "chat_bench: the page did not finish\n");
        rc = 1;
    }
    if (maxMs > 0 && finishedMs > maxMs) {
        std::fprintf(stderr, "chat_bench: %.3f ms per message is above %.3f\n", finishedMs, maxMs);
        rc = 1;
    }
    if (maxKb > 0 && finishedKbPer > maxKb) {
        std::fprintf(stderr, "chat_bench: %.2f kB per message is above %.2f\n", finishedKbPer,
                     maxKb);
        rc = 1;
    }

    // A burst onto the page as it is now, delivered from another thread so that
    // the GUI thread does nothing but what the messages make it do.
    if (burst > 0) {
        ctl.waitIdle();
        QTest::qWait(50);
        const int burstBefore = taken();
        const int burstPaints = paints.paints;
        GuiBlockMeter gaps(2);
        timer.restart();
        std::thread sender([&] {
            for (int n = count + 1; n <= count + burst; ++n) {
                ctl.fire("nim_talk_reg_receive_cb", incoming("bob", n));
            }
        });
        waitFor(
            [&] {
                return taken() >= burstBefore + burst && p.bubbles() >= onPage(burstBefore + burst);
            },
            timer);
        const bool burstSettled = settle(p, burstPaints, timer);
        sender.join();
        const double busyMs = gaps.stopMs();
        const int burstGot = taken() - burstBefore;
        std::printf(
            "burst of %d onto a page of %d: received %d, finished in %.1f ms, "
            "longest busy %.1f ms (a 2 ms timer's largest gap, less 2 ms)\n",
            burst, burstBefore, burstGot, timer.nsecsElapsed() / 1e6, busyMs);
        if (burstGot != burst || !burstSettled) {
            std::fprintf(stderr, "chat_bench: %d of %d burst messages arrived%s\n", burstGot, burst,
                         burstSettled ? "" : ", the page did not finish");
            rc = 1;
        }
        if (maxBusyMs > 0 && busyMs > maxBusyMs) {
            std::fprintf(stderr, "chat_bench: busy for %.1f ms at a time, above %.1f\n", busyMs,
                         maxBusyMs);
            rc = 1;
        }
    }
    // bob's page was current throughout: one receipt for each of his messages.
    waitFor([] { return !ImManager::ins()->hasWaitingMessages(); }, timer);
    ctl.waitIdle();
    const int receipts = ctl.count("nim_msglog_send_receipt_async");
    const int bobs = ImManager::ins()->receivedIn("bob").size();
    std::printf("receipts sent: %d for %d messages on the current page\n", receipts, bobs);
    if (receipts != bobs) {
        std::fprintf(stderr, "chat_bench: %d receipts for %d messages\n", receipts, bobs);
        rc = 1;
    }
    // The user closes the chat: its read states are saved and the page goes.
    const int onThePage = p.bubbles();
    QElapsedTimer closing;
    closing.start();
    ImManager::ins()->presenter()->window()->onCloseSession("bob");
    std::printf("closing the page of %d bubbles: %.1f ms\n", onThePage,
                closing.nsecsElapsed() / 1e6);
    VEKIM::ins()->release();
    return rc;
}
