// A working day of the private-chat window, compressed into minutes: messages
// of several peers arrive through the whole chain (stand-in runtime, binding,
// IM client, hub, manager, window), the user types answers, switches chats
// and closes and reopens them, which saves the pages' read states. After a
// warm-up the resident memory is sampled every 1,000 messages in; at the end
// one peer has sent many messages and the user clicks that chat while a short
// timer on the GUI thread records the longest time the thread went without
// getting back to its event loop.
//
// Prints the memory per 1,000 messages once warm and the longest GUI block of
// a click (targets: at most 1 MB per 1,000 messages, at most 16 ms a click);
// exits non-zero when a message or receipt went missing or a given limit was
// passed.
//
// The stand-in runtime journals calls only while a test asks, as a day of the
// program has it: the journal is off during the day and on for the click,
// whose receipts it counts. --runtime-reset 1 also clears the runtime's state
// every 1,000 messages.
//
//   soak_bench [--messages N] [--warm-up W] [--peers P] [--big B]
//              [--runtime-reset 0|1] [--max-kb-per-1000 X] [--max-click-ms Y]
#include <json/json.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <msghub/IMNotify.h>
#include <msghub/MsgHub.h>

#include "BenchMessage.h"
#include "ChatPage.h"
#include "GuiBlockMeter.h"
#include "ImManager.h"
#include "LoginCache.h"
#include "NimControl.h"
#include "ResidentMemory.h"
#include "SessionForm.h"
#include "SessionPresenter.h"
#include "TestEnvironment.h"

namespace {

Json::Value incoming(const std::string& from, int n) {
    return benchMessage("soak", from, n);
}

bool serveUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && !timer.hasExpired(timeoutMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

bool idle() {
    return !ImManager::ins()->hasWaitingMessages();
}

SessionForm* window() {
    SessionPresenter* presenter = ImManager::ins()->presenter();
    return presenter ? presenter->window() : nullptr;
}

QListWidget* sessionRows() {
    return window()->findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// What the allocator has handed out and not had back: unlike the resident
// set, it does not keep what freed blocks leave behind.
double heapInUseMb() {
    return mallinfo2().uordblks / 1048576.0;
}

// The window's text box, not one of a bubble's.
QTextEdit* inputBox() {
    for (QTextEdit* box : window()->findChildren<QTextEdit*>()) {
        if (!box->placeholderText().isEmpty()) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int messages = 40000;
    int warmUp = 5000;
    int peers = 5;
    int big = 12000;
    double maxKb = 0;
    double maxClickMs = 0;
    bool runtimeReset = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--messages")) {
            messages = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--warm-up")) {
            warmUp = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--peers")) {
            peers = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--big")) {
            big = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-kb-per-1000")) {
            maxKb = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--runtime-reset")) {
            runtimeReset = std::atoi(argv[i + 1]) != 0;
        } else if (!std::strcmp(argv[i], "--max-click-ms")) {
            maxClickMs = std::atof(argv[i + 1]);
        }
    }
    if (messages <= warmUp || peers < 2) {
        std::fprintf(stderr,
                     "soak_bench: --messages must exceed --warm-up, --peers be 2 or more\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    prepareTestEnvironment();
    QApplication app(argc, argv);
    // A day starts with no store of an earlier run, and leaves none: its file
    // would only grow from run to run.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(dataFolder).removeRecursively();
    struct RemoveAtEnd {
        QString folder;
        ~RemoveAtEnd() { QDir(folder).removeRecursively(); }
    } removeAtEnd{dataFolder};

    NimControl ctl("nim.dll", NimControl::Journal::Leave);
    if (!ctl.loaded()) {
        std::fprintf(stderr, "soak_bench: no stand-in runtime\n");
        return 2;
    }
    ctl.reset();
    UserInfo me;
    me.uid = "u-me";
    me.name = "Me";
    LoginCache::ins()->setUserInfo(me);
    if (!MsgHub::ins()->initNIM("soak-key")) {
        std::fprintf(stderr, "soak_bench: IM client did not start\n");
        return 2;
    }
    VEKIM::ins()->init();
    int received = 0;
    QObject::connect(MsgHub::ins(), &MsgHub::messageNotify,
                     [&](IMNotify notify, const QString&, bool) {
                         received += notify == IMNotify::MsgReceived;
                     });

    std::mt19937 random(20261213);
    const auto peer = [](int i) { return "soak-peer-" + std::to_string(i); };
    const auto openAccount = [](const std::string& name) {
        const QString account = QString::fromStdString(name);
        VEKIM::ins()->openSession("u-" + account, account, account, QString(), "u-me", "me",
                                  QString(), true);
    };
    const auto openChat = [&](int i) { openAccount(peer(i)); };
    for (int i = 0; i < peers; ++i) {
        openChat(i);
    }
    serveUntil(idle);

    // A steady day: a message in from a random peer at a time, in batches as
    // the runtime delivers them; one typed answer every 2 messages in; a chat
    // switched every 60; one closed and opened again every 500.
    int typed = 0;
    int switches = 0;
    int closes = 0;
    double longestSwitchMs = 0;
    qint64 warmKb = 0;
    int warmAt = 0;
    GuiBlockMeter meter(2);
    meter.stopMs();
    QPointer<QTextEdit> box;
    QElapsedTimer day;
    day.start();
    std::printf("messages in, resident MB, heap in use MB\n");
    for (int n = 1; n <= messages; ++n) {
        const int from = std::uniform_int_distribution<int>(0, peers - 1)(random);
        ctl.fire("nim_talk_reg_receive_cb", incoming(peer(from), n));
        if (n % 20 == 0) {
            serveUntil([&] { return received >= n; });
        }
        if (n % 2 == 0 && window()) {
            if (!box) {
                box = inputBox();
            }
            if (box && box->isVisible()) {
                QTest::keyClicks(box, QStringLiteral("answer %1").arg(n));
                QTest::keyClick(box, Qt::Key_Return);
                ++typed;
            }
        }
        if (n % 60 == 0) {
            QListWidget* rows = sessionRows();
            const int row = std::uniform_int_distribution<int>(0, rows->count() - 1)(random);
            serveUntil(idle);
            meter.restart();
            window()->onSessionItemClicked(rows->item(row));
            serveUntil(idle);
            longestSwitchMs = qMax(longestSwitchMs, meter.stopMs());
            ++switches;
        }
        if (n % 500 == 0) {
            const int which = std::uniform_int_distribution<int>(0, peers - 1)(random);
            window()->onCloseSession(QString::fromStdString(peer(which)));
            serveUntil(idle);
            openChat(which);
            ++closes;
        }
        if (n % 1000 == 0) {
            serveUntil([&] { return received >= n && idle(); });
            ctl.waitIdle();
            if (runtimeReset) {
                ctl.reset();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qint64 kb = residentKb();
            std::printf("%d, %.1f, %.1f\n", n, kb / 1024.0, heapInUseMb());
            std::fflush(stdout);
            if (n == warmUp) {
                warmKb = kb;
                warmAt = n;
            }
        }
    }
    serveUntil([&] { return received >= messages && idle(); });
    ctl.waitIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 endKb = residentKb();
    const double kbPer1000 = warmAt ? double(endKb - warmKb) * 1000.0 / (messages - warmAt) : 0;
    std::printf(
        "day: %d messages in, %d typed, %d switches, %d closes in %.1f s; longest switch %.1f ms\n",
        messages, typed, switches, closes, day.elapsed() / 1000.0, longestSwitchMs);
    std::printf("once warm (from %d messages): %.1f kB per 1,000 messages in\n", warmAt, kbPer1000);

    // One peer who has sent many messages, none read yet; then the user
    // clicks that chat.
    const std::string bigPeer = "soak-big";
    const int before = received;
    for (int n = 1; n <= big; ++n) {
        ctl.fire("nim_talk_reg_receive_cb", incoming(bigPeer, n));
    }
    serveUntil([&] { return received >= before + big && idle(); });
    // Its chat is the newest row; another one is current.
    openAccount(bigPeer);
    openChat(0);
    serveUntil(idle);
    ctl.waitIdle();
    ctl.setRecording(true);
    const int receiptsBefore = ctl.count("nim_msglog_send_receipt_async");
    meter.restart();
    QElapsedTimer click;
    click.start();
    window()->onSessionItemClicked(sessionRows()->item(sessionRows()->count() - 1));
    const double clickCallMs = click.nsecsElapsed() / 1e6;
    serveUntil(idle);
    const double clickMs = meter.stopMs();
    ctl.waitIdle();
    const int receipts = ctl.count("nim_msglog_send_receipt_async") - receiptsBefore;
    const int kept = ImManager::ins()->receivedIn(QString::fromStdString(bigPeer)).size();
    std::printf(
        "click on a chat of %d messages: the click itself %.1f ms, longest GUI block %.1f ms, "
        "%d receipts sent again\n",
        kept, clickCallMs, clickMs, receipts);

    int rc = 0;
    if (received != messages + big || kept != big || receipts < big) {
        std::fprintf(stderr, "soak_bench: %d of %d messages, %d kept, %d receipts\n", received,
                     messages + big, kept, receipts);
        rc = 1;
    }
    if (maxKb > 0 && kbPer1000 > maxKb) {
        std::fprintf(stderr, "soak_bench: %.1f kB per 1,000 messages is above %.1f\n", kbPer1000,
                     maxKb);
        rc = 1;
    }
    if (maxClickMs > 0 && clickMs > maxClickMs) {
        std::fprintf(stderr, "soak_bench: a click held the window %.1f ms, above %.1f\n", clickMs,
                     maxClickMs);
        rc = 1;
    }
    VEKIM::ins()->release();
    return rc;
}
