// The hub of this process in the client role, while its channel stands.
#include <map>

#include <talkglue/NimHelper.h>

#include "HubTables.h"
#include "MsgHubClientRole.h"
#include "PeerProcess.h"

namespace {

// Every IM event of this process's facade goes to the server as its frame;
// nothing is emitted here.
TEST_F(MsgHubClientRole, EventsOfTheFacadeAreForwardedToTheServer) {
    const std::map<int, int> routes = {{10, 13}, {11, 12}, {12, 7}, {13, 9},
                                       {14, 8},  {15, 11}, {16, 10}};
    for (int event = 0; event <= 28; ++event) {
        // Logged in and kicked out act here rather than forward (below).
        if (event == 3 || event == 9) {
            continue;
        }
        SCOPED_TRACE("event " + std::to_string(event));
        serverSpy.clear();
        const QString data = QStringLiteral(R"({"event":%1})").arg(event);
        ASSERT_TRUE(deliverEvent(hub, event, data));
        const auto route = routes.find(event);
        if (route != routes.end()) {
            ASSERT_TRUE(waitForFrames(1));
        }
        settle();
        const Messages expected =
            route != routes.end() ? Messages{{route->second, data}} : Messages{};
        EXPECT_EQ(frames(), expected);
    }
    EXPECT_TRUE(events.list().empty());
    EXPECT_TRUE(ctl.functions().empty());
}

TEST_F(MsgHubClientRole, LoggedInSendsTheSessionListToTheServerOnce) {
    hub->login("acc-a");
    ASSERT_TRUE(waitForFrames(1));
    settle();
    EXPECT_EQ(ctl.count("nim_client_login"), 1);
    EXPECT_EQ(ctl.count("nim_session_query_all_recent_session_async"), 1);
    ASSERT_EQ(frames().size(), 1);
    EXPECT_EQ(frames()[0].first, 7);
    EXPECT_TRUE(parse(frames()[0].second).isObject());
    EXPECT_TRUE(events.list().empty());
}

// Each frame from the server: requests run on this process's runtime and their
// answers go back as frames; events are emitted here as coming from the peer.
TEST_F(MsgHubClientRole, FramesFromTheServer) {
    const QString message = NimHelper::makeTextMsg("acc-b", "hi", "{}").first;
    ASSERT_FALSE(message.isEmpty());
    const std::map<int, int> forwarded = {{12, 7}, {14, 8}, {13, 9}, {16, 10}, {10, 13}};
    for (const RequestCase& c : requestCases()) {
        SCOPED_TRACE("request " + std::to_string(c.type));
        settle();
        ctl.reset();
        serverSpy.clear();
        const QString data = c.type == 3 || c.type == 4 || c.type == 5 ? message : "acc-b";
        server->send(c.type, data);
        if (c.answer >= 0) {
            ASSERT_TRUE(waitForFrames(1));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !ctl.functions().empty(); }));
        }
        settle();
        std::vector<std::string> expectedCalls;
        for (const RuntimeCall& call : c.calls) {
            expectedCalls.push_back(call.fn);
            const Json::Value args = ctl.calls(call.fn);
            ASSERT_EQ(args.size(), 1u) << call.fn;
            if (call.dataArg >= 0) {
                EXPECT_EQ(args[0][call.dataArg].asString(), data.toStdString()) << call.fn;
            }
        }
        EXPECT_EQ(ctl.functions(), expectedCalls);
        std::vector<int> types;
        for (const Message& frame : frames()) {
            types.push_back(frame.first);
        }
        EXPECT_EQ(types,
                  c.answer >= 0 ? std::vector<int>{forwarded.at(c.answer)} : std::vector<int>{});
    }
    EXPECT_TRUE(events.list().empty());

    for (const EventFrameCase& c : kEventFrames) {
        SCOPED_TRACE("event frame " + std::to_string(c.type));
        events.clear();
        ctl.reset();
        const QString data = QStringLiteral(R"({"frame":%1})").arg(c.type);
        server->send(c.type, data);
        // A marker behind it: the hub has read everything before it once it lands.
        server->send(14, "marker");
        ASSERT_TRUE(events.waitFor(1));
        settle();
        std::vector<HubEvent> expected;
        if (c.notify >= 0) {
            expected.push_back(HubEvent{c.notify, data, true});
        }
        expected.push_back(HubEvent{IMNotify::PeerNotify4, "marker", true});
        EXPECT_EQ(events.list(), expected);
        EXPECT_TRUE(ctl.functions().empty());
    }
}

TEST_F(MsgHubClientRole, RemoteRequestsGoToTheServer) {
    const QString id = hub->sendTextMsg("acc-b", "u-200", "Bob", "", "hi", true);
    hub->resetUnreadCount("acc-b", true);
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(frames()[0].first, 4);
    EXPECT_EQ(parse(frames()[0].second)["client_msg_id"].asString(), id.toStdString());
    EXPECT_EQ(frames()[1], Message(6, "acc-b"));
    settle();
    EXPECT_TRUE(ctl.functions().empty());
}

}  // namespace
