// How fast incoming messages get onto an open chat page, and what they cost in
// memory: the stand-in runtime delivers --count messages of one peer, and they
// travel the whole chain (binding, IM client, hub, manager, window) onto the
// page that is shown. Prints the time per message and the growth of the
// resident set per message; exits non-zero when a message went missing.
//
//   chat_bench [--count N] [--max-ms-per-message X] [--max-kb-per-message Y]
#include <json/json.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ChatPage.h"
#include "ImManager.h"
#include "LoginCache.h"
#include "MessageItem.h"
#include "MsgHub.h"
#include "NimControl.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

Json::Value incoming(int n) {
    Json::Value message;
    message["client_msg_id"] = "bench-" + std::to_string(n);
    message["from_id"] = "bob";
    message["from_nick"] = "Bob";
    message["to_accid"] = "me";
    message["to_type"] = 0;
    message["talk_id"] = "bob";
    message["msg_type"] = 0;
    message["msg_body"] = "message number " + std::to_string(n) + " [可爱] with a few words";
    message["time"] = Json::Int64(1700000000000 + 1000LL * n);
    message["server_msg_id"] = Json::Int64(n);
    message["server_ext"] = R"({"uid":"u-bob","name":"Bob"})";
    Json::Value envelope;
    envelope["rescode"] = 200;
    envelope["feature"] = 0;
    envelope["content"] = message;
    Json::Value reply;
    reply["json"] = envelope;
    return reply;
}

int bubblesOn(ChatPage* page) {
    return page->findChild<QListWidget*>()->count();
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000;
    double maxMs = 0;
    double maxKb = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--count")) {
            count = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-ms-per-message")) {
            maxMs = std::atof(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--max-kb-per-message")) {
            maxKb = std::atof(argv[i + 1]);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtimeDir = QDir::tempPath() + "/corvala-runtime-" + qgetenv("USER");
        QDir().mkpath(runtimeDir);
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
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
    ChatPage* page = static_cast<ChatPage*>(
        ImManager::ins()->presenter()->window()->findChild<QStackedWidget*>()->currentWidget());

    // One message first, so that what every first message sets up (fonts,
    // images, style) is not counted.
    ctl.fire("nim_talk_reg_receive_cb", incoming(0));
    QElapsedTimer wait;
    wait.start();
    while (bubblesOn(page) < 1 && !wait.hasExpired(5000)) {
        QTest::qWait(1);
    }
    ctl.waitIdle();
    QTest::qWait(50);
    const int before = bubblesOn(page);
    const long rssBefore = residentKb();

    QElapsedTimer timer;
    timer.start();
    for (int n = 1; n <= count; ++n) {
        ctl.fire("nim_talk_reg_receive_cb", incoming(n));
    }
    // Every message makes a bubble row, and the time separators none here
    // beyond the first minute changes: count bubbles, not rows.
    auto bubbles = [&] { return page->findChildren<MessageItem*>().size(); };
    const int wanted = count + 1;
    while (bubbles() < wanted && !timer.hasExpired(600000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const qint64 elapsedNs = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    const long rssAfter = residentKb();

    const int got = bubbles() - 1;
    const double msPerMessage = elapsedNs / 1e6 / count;
    const double kbPerMessage = double(rssAfter - rssBefore) / count;
    std::printf("messages %d, received %d, rows before %d after %d\n", count, got, before,
                bubblesOn(page));
    std::printf("time per message: %.3f ms (total %.1f ms)\n", msPerMessage, elapsedNs / 1e6);
    std::printf("resident set: %ld kB -> %ld kB, %.2f kB per message\n", rssBefore, rssAfter,
                kbPerMessage);
    std::printf("stored for receipts: %d\n", ImManager::ins()->receivedIn("bob").size());

    int rc = 0;
    if (got != count) {
        std::fprintf(stderr, "chat_bench: %d of %d messages arrived\n", got, count);
        rc = 1;
    }
    if (maxMs > 0 && msPerMessage > maxMs) {
        std::fprintf(stderr, "chat_bench: %.3f ms per message is above %.3f\n", msPerMessage,
                     maxMs);
        rc = 1;
    }
    if (maxKb > 0 && kbPerMessage > maxKb) {
        std::fprintf(stderr, "chat_bench: %.2f kB per message is above %.2f\n", kbPerMessage,
                     maxKb);
        rc = 1;
    }
    VEKIM::ins()->release();
    return rc;
}
