// Room queries and changes: what each passes to the runtime, what each
// callback receives, and that every one-shot copy is released after its call.
#include <gtest/gtest.h>

#include <memory>

#include "ChatRoomFixture.h"
#include "chatroom/ChatRoomJson.h"

namespace {

using namespace nim_chatroom;

// Adds to ChatRoomFixture helpers for putting other members in the room, reading recorded call
// arguments, waiting on inboxes and scripting replies.
class ChatRoomQueriesTest : public ChatRoomFixture {
protected:
    // Adds another member to the room through the runtime.
    void addMember(std::int64_t roomId, const std::string& account, int guestFlag) {
        // The member enters through a runtime event, not an Enter call. Its nick is the account
        // with "_nick" appended. Waiting until idle makes sure the runtime holds the member before
        // the next query.
        Json::Value m;
        m["room_id"] = Json::Int64(roomId);
        m["account_id"] = account;
        m["nick"] = account + "_nick";
        m["guest_flag"] = guestFlag;
        ASSERT_TRUE(ctl.event("member_enter", m));
        ASSERT_TRUE(ctl.waitIdle());
    }
    // Returns argument index of the latest recorded call to fn as a string. "<no call>" stands in
    // when there was none, so the comparison fails with a readable value instead of indexing an
    // empty array.
    std::string lastText(const char* fn, int index) {
        const Json::Value calls = ctl.calls(fn);
        return calls.empty() ? "<no call>" : calls[calls.size() - 1][index].asString();
    }
    // Keeps the list's order, so comparisons also check the order in which the runtime returned
    // members.
    static std::vector<std::string> accounts(const std::list<ChatRoomMemberInfo>& members) {
        std::vector<std::string> out;
        for (const auto& m : members) {
            out.push_back(m.account_id);
        }
        return out;
    }
    // Waits for at least one item and returns the newest. If nothing arrived it returns a default
    // T, so the test goes on after the failed expectation instead of reading past the end.
    template <class T>
    static T await(Inbox<T>& inbox) {
        EXPECT_TRUE(inbox.waitFor(1));
        return inbox.size() ? inbox.items().back() : T();
    }

    // Scripts the runtime's first reply to fn so that it carries the given code and json.
    static void script(NimControl& ctl, const char* fn, int code, const Json::Value& json) {
        Json::Value s;
        s["replies"][0]["code"] = code;
        s["replies"][0]["json"] = json;
        ctl.script(fn, s);
    }
};

using Members = std::pair<int, std::list<ChatRoomMemberInfo>>;

// Each request's parameters reach the runtime as compact JSON with sorted keys, and default fields
// such as offset, reverse and start are written too. An empty id list or batch is sent as "null",
// not "[]".
TEST_F(ChatRoomQueriesTest, ParameterTextsReachTheRuntime) {
    ChatRoomMembersQuery members;
    members.type = 1;
    members.limit = 200;
    ChatRoom::GetMembersOnline(42, members, nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_get_members_online_async", 1),
              R"({"limit":200,"offset":0,"type":1})");

    ChatRoomHistoryQuery history;
    history.limit = 10;
    ChatRoom::GetMsgHistoryOnline(42, history, nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_get_msg_history_online_async", 1),
              R"({"limit":10,"reverse":false,"start":0})");

    ChatRoom::GetMembersByIdsOnline(42, {}, nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_get_members_by_ids_online_async", 1), "null");
    ChatRoom::GetMembersByIdsOnline(42, {"b", "a"}, nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_get_members_by_ids_online_async", 1), R"(["b","a"])");

    ChatRoom::BatchUpdate(42, {}, true, "n", nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_batch_upate_async", 1), "null");
    // Pairs given as b then a are sent ordered by key, a first. The false flag reaches the runtime
    // as 0.
    ChatRoom::BatchUpdate(42, {{"b", "2"}, {"a", "1"}}, false, "n", nullptr, "e");
    const Json::Value batch = ctl.calls("nim_chatroom_batch_upate_async")[1];
    EXPECT_EQ(
        WriteJsonCompact(batch),
        R"([42,"[{\"key\":\"a\",\"value\":\"1\"},{\"key\":\"b\",\"value\":\"2\"}]",0,"n","e",)"
        R"(true,false])");

    // The 3000000000 duration passes unchanged beyond 32 bits, and true is sent as 1. The last two
    // entries show a C callback passed (true) and no user data (false), since the callback is
    // null.
    ChatRoom::TempMuteMember(42, "bob", 3000000000LL, true, "why", nullptr, "");
    EXPECT_EQ(WriteJsonCompact(ctl.calls("nim_chatroom_temp_mute_member_async")[0]),
              R"([42,"bob",3000000000,1,"why","",true,false])");
    ChatRoom::KickMember(42, "bob", R"({"reason":"spam"})", nullptr, "");
    EXPECT_EQ(WriteJsonCompact(ctl.calls("nim_chatroom_kick_member_async")[0]),
              R"([42,"bob","{\"reason\":\"spam\"}","",true,false])");
    ChatRoom::QueueOffer(42, {"k", "v"}, nullptr, "");
    EXPECT_EQ(WriteJsonCompact(ctl.calls("nim_chatroom_queue_offer_async")[0]),
              R"([42,"k","v","",true,false])");
    ChatRoomInfo info;
    info.id = 42;
    ChatRoom::UpdateRoomInfo(42, info, true, "", nullptr, "");
    // Room info and role are sent as exactly the text their own ToJson produces.
    EXPECT_EQ(lastText("nim_chatroom_update_room_info_async", 1), info.ToJson());
    ChatRoomMemberInfo role;
    role.nick = "N";
    ChatRoom::UpdateMyRole(42, role, false, "", nullptr, "");
    EXPECT_EQ(lastText("nim_chatroom_update_my_role_async", 1), role.ToJson());
    ChatRoom::GetRobots(42, 5, nullptr, "");
    EXPECT_EQ(WriteJsonCompact(ctl.calls("nim_chatroom_get_robots_async")[0]),
              R"([42,5,"",true,false])");
}

// The type 0 query returns the two members added by event, newest first, with their nicks and the
// room id filled in. The type 1 query returns only the account that entered. The by-ids query
// drops the unknown id and keeps the requested order of the rest.
TEST_F(ChatRoomQueriesTest, MembersOnlineAndByIds) {
    enterRoom(42, "alice");
    addMember(42, "bob", 0);
    addMember(42, "carol", 0);
    Inbox<Members> inbox;
    auto collect = [&](std::int64_t roomId, int code, const std::list<ChatRoomMemberInfo>& list) {
        EXPECT_EQ(roomId, 42);
        inbox.push({code, list});
    };
    ChatRoomMembersQuery fixed;
    fixed.type = 0;
    fixed.limit = 200;
    ChatRoom::GetMembersOnline(42, fixed, collect, "");
    Members got = await(inbox);
    EXPECT_EQ(got.first, 200);
    EXPECT_EQ(accounts(got.second), (std::vector<std::string>{"carol", "bob"}));
    EXPECT_EQ(got.second.front().nick, "carol_nick");
    EXPECT_EQ(got.second.front().room_id, 42);

    ChatRoomMembersQuery guests;
    guests.type = 1;
    guests.limit = 200;
    ChatRoom::GetMembersOnline(42, guests, collect, "");
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(accounts(inbox.items()[1].second), std::vector<std::string>{"alice"});

    ChatRoom::GetMembersByIdsOnline(42, {"bob", "nobody", "alice"}, collect, "");
    ASSERT_TRUE(inbox.waitFor(3));
    EXPECT_EQ(accounts(inbox.items()[2].second), (std::vector<std::string>{"bob", "alice"}));
}

// A reply that is an object or a plain string, rather than an array, gives an empty list. The
// reply's code is still passed on, 408 in one case and 200 in the other.
TEST_F(ChatRoomQueriesTest, MembersResultThatIsNotAnArrayGivesAnEmptyListWithTheCode) {
    Inbox<Members> inbox;
    auto collect = [&](std::int64_t, int code, const std::list<ChatRoomMemberInfo>& list) {
        inbox.push({code, list});
    };
    script(ctl, "nim_chatroom_get_members_online_async", 408, Json::Value(Json::objectValue));
    ChatRoom::GetMembersOnline(42, {}, collect, "");
    script(ctl, "nim_chatroom_get_members_by_ids_online_async", 200, "garbage");
    ChatRoom::GetMembersByIdsOnline(42, {"a"}, collect, "");
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.items()[0].first, 408);
    EXPECT_TRUE(inbox.items()[0].second.empty());
    EXPECT_EQ(inbox.items()[1].first, 200);
    EXPECT_TRUE(inbox.items()[1].second.empty());
}

// Member changes return the changed member. After attribute 1 the member's type reads 2, and a
// temporary mute returns the member muted with 60 seconds left, along with a notification carrying
// the same duration. An unknown account gives 404 and a default member. Of two kicks of the same
// account, only the first succeeds; the second gets 404. The kick's notification carries the
// kick's ext text.
TEST_F(ChatRoomQueriesTest, MemberChangesComeBackAsTheChangedMember) {
    enterRoom(42, "alice");
    addMember(42, "bob", 1);
    Inbox<ChatRoomNotification> notifications;
    ChatRoom::RegReceiveNotificationCb(
        [&](std::int64_t, const ChatRoomNotification& n) { notifications.push(n); }, "");
    Inbox<std::pair<int, ChatRoomMemberInfo>> inbox;
    auto collect = [&](std::int64_t, int code, const ChatRoomMemberInfo& m) {
        inbox.push({code, m});
    };
    ChatRoomMemberAttributeUpdate update;
    update.account_id = "bob";
    update.attribute = 1;  // the stand-in's manager role
    update.opt = true;
    ChatRoom::SetMemberAttribute(42, update, collect, "");
    auto got = await(inbox);
    EXPECT_EQ(got.first, 200);
    EXPECT_EQ(got.second.account_id, "bob");
    EXPECT_EQ(got.second.type, 2);

    ChatRoom::TempMuteMember(42, "bob", 60, true, "", collect, "");
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_TRUE(inbox.items()[1].second.temp_mute);
    EXPECT_EQ(inbox.items()[1].second.temp_mute_rest_duration, 60);
    ASSERT_TRUE(notifications.waitFor(1));
    EXPECT_EQ(notifications.items()[0].id, 314);
    EXPECT_EQ(notifications.items()[0].muteDuration, 60);

    update.account_id = "nobody";
    ChatRoom::SetMemberAttribute(42, update, collect, "");
    ASSERT_TRUE(inbox.waitFor(3));
    EXPECT_EQ(inbox.items()[2].first, 404);
    EXPECT_EQ(inbox.items()[2].second.type, -2);  // no member in the text: defaults

    // A result that is an array is no member either.
    script(ctl, "nim_chatroom_temp_mute_member_async", 200, "[{\"type\":1}]");
    ChatRoom::TempMuteMember(42, "bob", 0, false, "", collect, "");
    ASSERT_TRUE(inbox.waitFor(4));
    EXPECT_EQ(inbox.items()[3].second.type, -2);

    Inbox<int> kicks;
    ChatRoom::KickMember(
        42, "bob", R"({"reason":"r"})", [&](std::int64_t, int code) { kicks.push(code); }, "");
    ChatRoom::KickMember(
        42, "bob", "", [&](std::int64_t, int code) { kicks.push(code); }, "");
    ASSERT_TRUE(kicks.waitFor(2));
    EXPECT_EQ(kicks.items(), (std::vector<int>{200, 404}));
    ASSERT_TRUE(notifications.waitFor(2));
    EXPECT_EQ(notifications.items()[1].id, 309);
    EXPECT_EQ(notifications.items()[1].ext, R"({"reason":"r"})");
}

// Three updates are queued before GetInfo, and their codes arrive in call order. The update for
// room 43, which was never entered, gets 403. The room info then shows the new name and an online
// count of one, and a by-ids query shows the new nick.
TEST_F(ChatRoomQueriesTest, RoomInfoAndOwnRole) {
    enterRoom(42, "alice");
    Inbox<std::pair<int, ChatRoomInfo>> rooms;
    auto collectRoom = [&](std::int64_t, int code, const ChatRoomInfo& info) {
        rooms.push({code, info});
    };
    Inbox<int> codes;
    auto collectCode = [&](std::int64_t, int code) { codes.push(code); };

    ChatRoomInfo update;
    update.name = "Renamed";
    ChatRoom::UpdateRoomInfo(42, update, false, "", collectCode, "");
    ChatRoomMemberInfo role;
    role.nick = "Al";
    ChatRoom::UpdateMyRole(42, role, false, "", collectCode, "");
    ChatRoom::UpdateMyRole(43, role, false, "", collectCode, "");
    ChatRoom::GetInfo(42, collectRoom, "");
    auto got = await(rooms);
    ASSERT_TRUE(codes.waitFor(3));
    EXPECT_EQ(codes.items(), (std::vector<int>{200, 200, 403}));
    EXPECT_EQ(got.first, 200);
    EXPECT_EQ(got.second.id, 42);
    EXPECT_EQ(got.second.name, "Renamed");
    EXPECT_EQ(got.second.online_count, 1);

    Inbox<Members> members;
    ChatRoom::GetMembersByIdsOnline(
        42, {"alice"},
        [&](std::int64_t, int code, const std::list<ChatRoomMemberInfo>& l) {
            members.push({code, l});
        },
        "");
    EXPECT_EQ(await(members).second.front().nick, "Al");

    // A reply that is not JSON keeps its code 500 and gives a default ChatRoomInfo, whose
    // queuelevel is 1.
    script(ctl, "nim_chatroom_get_info_async", 500, "not json");
    ChatRoom::GetInfo(42, collectRoom, "");
    ASSERT_TRUE(rooms.waitFor(2));
    EXPECT_EQ(rooms.items()[1].first, 500);
    EXPECT_EQ(rooms.items()[1].second.queuelevel, 1);
}

// Three messages are sent with history kept and one with history_save false, so the full history
// holds three. Filtering on msgtypes {100} returns the single custom message. Its from_id is the
// account that entered the room, not the text passed to CreateRoomMessage.
TEST_F(ChatRoomQueriesTest, HistoryKeepsWhatWasSent) {
    enterRoom(42, "alice");
    for (int type : {0, 100, 0}) {
        ChatRoom::SendMsg(
            42, ChatRoom::CreateRoomMessage(type, "c" + std::to_string(type), "a", "", {}), "");
    }
    ChatRoomMessageOptions unsaved;
    unsaved.history_save = false;
    ChatRoom::SendMsg(42, ChatRoom::CreateRoomMessage(0, "gone", "", "", unsaved), "");
    // Waits until every send has reached the runtime before history is queried.
    ASSERT_TRUE(ctl.waitIdle());

    Inbox<std::list<ChatRoomMessage>> inbox;
    auto collect = [&](std::int64_t, int, const std::list<ChatRoomMessage>& l) { inbox.push(l); };
    ChatRoomHistoryQuery all;
    all.limit = 10;
    ChatRoom::GetMsgHistoryOnline(42, all, collect, "");
    EXPECT_EQ(await(inbox).size(), 3u);
    ChatRoomHistoryQuery custom;
    custom.limit = 10;
    custom.msgtypes = {100};
    ChatRoom::GetMsgHistoryOnline(42, custom, collect, "");
    ASSERT_TRUE(inbox.waitFor(2));
    ASSERT_EQ(inbox.items()[1].size(), 1u);
    EXPECT_EQ(inbox.items()[1].front().client_msg_id, "c100");
    EXPECT_EQ(inbox.items()[1].front().from_id, "alice");
}

TEST_F(ChatRoomQueriesTest, Queue) {
    Inbox<int> codes;
    auto code = [&](std::int64_t, int c) { codes.push(c); };
    using Element = std::pair<int, ChatRoomQueueElement>;
    Inbox<Element> elements;
    auto element = [&](std::int64_t, int c, const ChatRoomQueueElement& e) {
        elements.push({c, e});
    };
    Inbox<std::list<ChatRoomQueueElement>> lists;
    auto list = [&](std::int64_t, int, const std::list<ChatRoomQueueElement>& l) { lists.push(l); };
    Inbox<std::list<std::string>> keys;

    // Offers a and b; the header is a; polling b returns its value 2. The batch update sets a to 9
    // and passes c, and its callback gets only c, which was not queued. The list then holds only a
    // with 9. After the drop, the header query gets 404 and an empty element.
    ChatRoom::QueueOffer(42, {"a", "1"}, code, "");
    ChatRoom::QueueOffer(42, {"b", "2"}, code, "");
    ChatRoom::QueueHeader(42, element, "");
    ChatRoom::QueuePoll(42, "b", element, "");
    ChatRoom::BatchUpdate(
        42, {{"a", "9"}, {"c", "3"}}, false, "",
        [&](std::int64_t, int, const std::list<std::string>& k) { keys.push(k); }, "");
    ChatRoom::QueueList(42, list, "");
    ChatRoom::QueueDrop(42, code, "");
    ChatRoom::QueueHeader(42, element, "");
    // Each callback kind arrives on its own inbox, so each count is waited for separately and
    // checked by index.
    ASSERT_TRUE(codes.waitFor(3));
    ASSERT_TRUE(elements.waitFor(3));
    EXPECT_EQ(codes.items(), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(elements.items()[0].second.key, "a");
    EXPECT_EQ(elements.items()[1].second.value, "2");
    EXPECT_EQ(elements.items()[2].first, 404);
    EXPECT_EQ(elements.items()[2].second.key, "");
    EXPECT_EQ(await(keys), std::list<std::string>{"c"});
    const auto queued = await(lists);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().key, "a");
    EXPECT_EQ(queued.front().value, "9");

    // Texts of the wrong kind give empty records and lists, with the code.
    script(ctl, "nim_chatroom_queue_poll_async", 200, "[1]");
    ChatRoom::QueuePoll(42, "", element, "");
    script(ctl, "nim_chatroom_queue_list_async", 200, R"({"key":"a"})");
    ChatRoom::QueueList(42, list, "");
    script(ctl, "nim_chatroom_batch_upate_async", 200, R"({"0":"a"})");
    ChatRoom::BatchUpdate(
        42, {}, false, "",
        [&](std::int64_t, int, const std::list<std::string>& k) { keys.push(k); }, "");
    ASSERT_TRUE(elements.waitFor(4));
    ASSERT_TRUE(lists.waitFor(2));
    ASSERT_TRUE(keys.waitFor(2));
    EXPECT_EQ(elements.items()[3].second.key, "");
    EXPECT_TRUE(lists.items()[1].empty());
    EXPECT_TRUE(keys.items()[1].empty());
}

// The default reply holds one robot. In the scripted array only elements that are strings parsing
// as JSON become robots: the empty object and the unparsable string are skipped, and the code 201
// is passed on. A by-accid lookup of an unknown account gives a null json.
TEST_F(ChatRoomQueriesTest, Robots) {
    Inbox<std::pair<int, std::list<RobotInfo>>> inbox;
    auto collect = [&](NIMResCode code, const std::list<RobotInfo>& robots) {
        inbox.push({code, robots});
    };
    ChatRoom::GetRobots(42, 0, collect, "");
    auto got = await(inbox);
    EXPECT_EQ(got.first, 200);
    ASSERT_EQ(got.second.size(), 1u);
    EXPECT_EQ(got.second.front().json["accid"].asString(), "standin_robot");

    // Elements that are not robot texts are skipped.
    Json::Value odd(Json::arrayValue);
    odd.append(Json::Value(Json::objectValue));
    odd.append(R"({"accid":"y"})");
    odd.append("bad");
    script(ctl, "nim_chatroom_get_robots_async", 201, odd);
    ChatRoom::GetRobots(42, 0, collect, "");
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.items()[1].first, 201);
    ASSERT_EQ(inbox.items()[1].second.size(), 1u);
    EXPECT_EQ(inbox.items()[1].second.front().json["accid"].asString(), "y");

    const auto all = ChatRoom::QueryAllRobotsBlock(42, "");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().json["name"].asString(), "Helper");
    EXPECT_EQ(ChatRoom::QueryRobotByAccidBlock(42, "standin_robot", "").json["rid"].asString(),
              "robot_1");
    EXPECT_TRUE(ChatRoom::QueryRobotByAccidBlock(42, "nobody", "").json.isNull());

    // A null text from the runtime reads as nothing.
    Json::Value nothing;
    nothing["result"] = Json::Value::null;
    ctl.script("nim_chatroom_query_all_robots_block", nothing);
    EXPECT_TRUE(ChatRoom::QueryAllRobotsBlock(42, "").empty());
    ctl.script("nim_chatroom_query_robot_by_accid_block", nothing);
    EXPECT_TRUE(ChatRoom::QueryRobotByAccidBlock(42, "standin_robot", "").json.isNull());
    // The blocking query is called with room, accid and extension only, with no callback or
    // user-data entries.
    EXPECT_EQ(WriteJsonCompact(ctl.calls("nim_chatroom_query_robot_by_accid_block")[0]),
              R"([42,"standin_robot",""])");
}

// Even when the std::function is empty, the runtime still receives the C callback, but its user
// data is null.
TEST_F(ChatRoomQueriesTest, EmptyCallbackPassesNullUserData) {
    ChatRoom::GetInfo(42, nullptr, "");
    ChatRoom::QueueDrop(42, nullptr, "");
    ChatRoom::GetRobots(42, 0, nullptr, "");
    ASSERT_TRUE(ctl.waitIdle());
    for (const char* fn : {"nim_chatroom_get_info_async", "nim_chatroom_queue_drop_async",
                           "nim_chatroom_get_robots_async"}) {
        const Json::Value call = ctl.calls(fn)[0];
        EXPECT_TRUE(call[call.size() - 2].asBool()) << fn;   // the C callback
        EXPECT_FALSE(call[call.size() - 1].asBool()) << fn;  // no user data
    }
}

// Each one-shot request holds a copy of its callback; a shared token captured
// by every callback counts the copies still alive.
TEST_F(ChatRoomQueriesTest, EveryOneShotCopyIsReleasedAfterItsCall) {
    // Every callback captures token, so its use count is one more than the number of live callback
    // copies. After the 16 calls the nine locals are cleared; a count of 1 then shows that no
    // request kept its copy.
    auto token = std::make_shared<int>(0);
    Inbox<const char*> calls;
    ChatRoom::GetMembersCallback members = [token, &calls](std::int64_t, int,
                                                           const std::list<ChatRoomMemberInfo>&) {
        calls.push("members");
    };
    ChatRoom::GetMsgHistoryCallback messages = [token, &calls](std::int64_t, int,
                                                               const std::list<ChatRoomMessage>&) {
        calls.push("messages");
    };
    ChatRoom::SetMemberAttributeCallback member =
        [token, &calls](std::int64_t, int, const ChatRoomMemberInfo&) { calls.push("member"); };
    ChatRoom::GetChatRoomInfoCallback room =
        [token, &calls](std::int64_t, int, const ChatRoomInfo&) { calls.push("room"); };
    ChatRoom::KickMemberCallback plain = [token, &calls](std::int64_t, int) {
        calls.push("plain");
    };
    ChatRoom::QueuePollCallback element =
        [token, &calls](std::int64_t, int, const ChatRoomQueueElement&) { calls.push("element"); };
    ChatRoom::QueueListCallback elements = [token, &calls](std::int64_t, int,
                                                           const std::list<ChatRoomQueueElement>&) {
        calls.push("elements");
    };
    ChatRoom::BatchUpdateCallback keys =
        [token, &calls](std::int64_t, int, const std::list<std::string>&) { calls.push("keys"); };
    ChatRoom::GetRobotInfoCallback robots =
        [token, &calls](NIMResCode, const std::list<RobotInfo>&) { calls.push("robots"); };

    ChatRoom::GetMembersOnline(42, {}, members, "");
    ChatRoom::GetMembersByIdsOnline(42, {"a"}, members, "");
    ChatRoom::GetMsgHistoryOnline(42, {}, messages, "");
    ChatRoom::SetMemberAttribute(42, {}, member, "");
    ChatRoom::GetInfo(42, room, "");
    ChatRoom::KickMember(42, "a", "", plain, "");
    ChatRoom::TempMuteMember(42, "a", 1, false, "", member, "");
    ChatRoom::UpdateRoomInfo(42, {}, false, "", plain, "");
    ChatRoom::UpdateMyRole(42, {}, false, "", plain, "");
    ChatRoom::QueueOffer(42, {"k", "v"}, plain, "");
    ChatRoom::QueuePoll(42, "k", element, "");
    ChatRoom::QueueList(42, elements, "");
    ChatRoom::QueueHeader(42, element, "");
    ChatRoom::QueueDrop(42, plain, "");
    ChatRoom::BatchUpdate(42, {{"k", "v"}}, false, "", keys, "");
    ChatRoom::GetRobots(42, 0, robots, "");
    // There are sixteen requests, one callback each. Waiting until idle as well makes sure the
    // runtime has finished with every request before the copies are counted.
    ASSERT_TRUE(calls.waitFor(16));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(calls.size(), 16u);

    members = nullptr;
    messages = nullptr;
    member = nullptr;
    room = nullptr;
    plain = nullptr;
    element = nullptr;
    elements = nullptr;
    keys = nullptr;
    robots = nullptr;
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
