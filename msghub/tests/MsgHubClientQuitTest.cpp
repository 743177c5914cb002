// The hub of this process in the client role when the IM connection is kicked
// out: it quits, which closes its channel for the rest of the process.
#include <QLocalSocket>

#include "MsgHubClientRole.h"
#include "PeerProcess.h"

namespace {

TEST_F(MsgHubClientRole, KickedOutQuitsWithoutTellingAnyone) {
    QList<int> exits;
    int logoutsAtExit = -1;
    onExit = [&](int code) {
        exits.append(code);
        logoutsAtExit = ctl.count("nim_client_logout");
    };
    QLocalSocket* accepted = server->findChild<QLocalSocket*>();
    ASSERT_NE(accepted, nullptr);
    QSignalSpy gone(accepted, &QLocalSocket::disconnected);

    Json::Value event;
    event["json"]["client_type"] = 2;
    event["json"]["reason_code"] = 1;
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", event));
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    settle();

    // The channel closed first and would have ended the process with 0.
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(gone.count() == 1 || gone.wait(2000));
    // Then the hub logged out and cleaned up; the facade's own logout on the
    // kick-out came before the event reached the hub.
    const std::vector<std::string> calls = ctl.functions();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "nim_client_cleanup");
    EXPECT_EQ(ctl.count("nim_client_logout"), 2);
    EXPECT_EQ(logoutsAtExit, 1);
    EXPECT_TRUE(events.list().empty());
    EXPECT_TRUE(frames().isEmpty());
}

}  // namespace
