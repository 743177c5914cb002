/*
 * Sets up the client-role fixture. Once per suite, a bare server channel opens on a fresh socket
 * name, and the hub's channel is pointed at it with its exit replaced by a call to onExit. The hub
 * then connects as client. Each case starts the IM client, then clears the journal. frames reads
 * serverSpy's sig_ipc arguments as type/text pairs.
 */
#include "MsgHubClientRole.h"

#include <QLocalSocket>
#include <QTest>

#include <talkglue/INimClient.h>

#include "JsonValueOf.h"
#include "PeerProcess.h"

IPCProxy* MsgHubClientRole::server = nullptr;
std::function<void(int)> MsgHubClientRole::onExit;

void MsgHubClientRole::SetUpTestSuite() {
    const QString name = uniqueSocketName();
    server = new IPCProxy;
    server->setSocketName(name);
    // The server must be listening before initIPC(false) makes the hub connect to it.
    server->open(true);
    MsgHub* hub = MsgHub::ins();
    hub->ipcProxy()->setSocketName(name);
    // onExit is read at exit time, so each case can install its own note; while it is empty the
    // exit is dropped.
    hub->ipcProxy()->setExitAction([](int code) {
        if (onExit) {
            onExit(code);
        }
    });
    hub->initIPC(false);
    ASSERT_TRUE(waitUntil([] { return server->findChild<QLocalSocket*>() != nullptr; }));
}

void MsgHubClientRole::TearDownTestSuite() {
    MsgHub::ins()->ipcProxy()->close();
    delete server;
    server = nullptr;
}

void MsgHubClientRole::SetUp() {
    ASSERT_TRUE(ctl.loaded());
    ctl.reset();
    ASSERT_TRUE(hub->initNIM("app-key"));
    // The journal starts after the start-up.
    ctl.reset();
}

void MsgHubClientRole::TearDown() {
    settle();
    QNIM::insIMClient()->cleanup();
    settle();
    onExit = nullptr;
}

// The runtime goes idle first, then a short event-loop wait lets queued frames and signals arrive.
void MsgHubClientRole::settle() {
    ctl.waitIdle();
    QTest::qWait(20);
}

MsgHubClientRole::Messages MsgHubClientRole::frames() const {
    Messages out;
    for (const QList<QVariant>& args : serverSpy) {
        out.append(qMakePair(args[0].toInt(), args[1].toString()));
    }
    return out;
}

bool MsgHubClientRole::waitForFrames(int count) {
    return waitUntil([&] { return serverSpy.count() >= count; });
}

Json::Value MsgHubClientRole::parse(const QString& text) {
    return jsonValueOf(text);
}
