/*
 * Fixture for the single hub of the process in the server role. The suite points the hub's IPC
 * proxy at one socket name and starts listening once. Each test resets the runtime journal, stores
 * both users in the login cache, initialises the facade, then clears the journal again so that
 * start-up calls are not counted. settle lets the runtime drain and queued events arrive.
 * connectPeer starts a peer whose first action is a greeting frame, and returns once the hub has
 * seen any frame.
 */
#include "MsgHubServerRole.h"

#include <QSignalSpy>
#include <QTest>

#include <talkglue/INimClient.h>

#include "IPCProxy.h"
#include "JsonValueOf.h"
#include "LoginCache.h"

UserInfo MsgHubServerRole::sender() {
    UserInfo user;
    user.token = "tok-9f2";
    user.uid = "u-100";
    user.userId = "100";
    user.avatar = "https://img.example/100.png";
    user.name = "Ann 安";
    user.diamond_vip_level_v2 = "3";
    user.gender = 2;
    return user;
}

UserInfo MsgHubServerRole::pairedUser() {
    UserInfo user;
    user.token = "tok-paired";
    user.uid = "u-900";
    user.userId = "900";
    user.avatar = "https://img.example/900.png";
    user.name = "Pat";
    user.diamond_vip_level_v2 = "1";
    user.gender = 1;
    return user;
}

Json::Value MsgHubServerRole::parse(const QString& text) {
    return jsonValueOf(text);
}

QString MsgHubServerRole::socketName() {
    // The name is computed on the first call and kept for the whole process, so the suite's
    // listening and every peer agree on it.
    static const QString name = uniqueSocketName();
    return name;
}

void MsgHubServerRole::SetUpTestSuite() {
    MsgHub* hub = MsgHub::ins();
    hub->ipcProxy()->setSocketName(socketName());
    hub->initIPC(true);
}

// As the launcher's shut-down does, before the application object goes.
void MsgHubServerRole::TearDownTestSuite() {
    MsgHub::ins()->ipcProxy()->close();
}

void MsgHubServerRole::SetUp() {
    ASSERT_TRUE(ctl.loaded());
    ctl.reset();
    LoginCache::ins()->setUserInfo(sender());
    LoginCache::ins()->setUserInfo(pairedUser(), false);
    ASSERT_TRUE(hub->initNIM("app-key"));
    // The journal starts after the start-up.
    ctl.reset();
}

void MsgHubServerRole::TearDown() {
    settle();
    QNIM::insIMClient()->cleanup();
    settle();
}

void MsgHubServerRole::settle() {
    ctl.waitIdle();
    QTest::qWait(20);
}

std::unique_ptr<PeerProcess> MsgHubServerRole::connectPeer(const QStringList& actions) {
    QSignalSpy frames(hub->ipcProxy(), &IPCProxy::sig_ipc);
    auto peer = std::make_unique<PeerProcess>(socketName(), QStringList{"send:99:hello"} + actions);
    EXPECT_TRUE(waitUntil([&] { return !frames.isEmpty(); }));
    return peer;
}
