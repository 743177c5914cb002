// The chat-room facade's requests: member queries, kicking a member and the
// enter data requested from the IM connection, against the stand-in runtimes.
#include <gtest/gtest.h>

#include "ChatRoomGolden.h"
#include "ChatroomFacadeFixture.h"
#include "INimClient.h"
#include "chatroom/ChatRoomMemberInfo.h"

namespace {

// Adds helpers on top of ChatroomFacadeFixture. populate builds a room of three members, accounts
// unpacks and checks a member-list payload, and oneReply wraps a single reply as a script. Each
// test calls the room facade, then compares the notifications from settle with the calls roomCtl
// recorded.
class NimChatroomQueriesTest : public ChatroomFacadeFixture {
protected:
    // Adds another member to the room through the runtime.
    void addMember(std::int64_t roomId, const std::string& account, int guestFlag) {
        // The member is sent to the room runtime as a "member_enter" event, and waitIdle lets it
        // be handled before the caller goes on, so later queries see it. An ASSERT failure here
        // leaves only this helper, not the test.
        Json::Value m;
        m["room_id"] = Json::Int64(roomId);
        m["account_id"] = account;
        m["nick"] = account + "_nick";
        // With a guest_flag of 0, bob and carol are fixed members, so the type-0 query lists them
        // and the type-1 query lists only alice.
        m["guest_flag"] = guestFlag;
        ASSERT_TRUE(roomCtl.event("member_enter", m));
        ASSERT_TRUE(roomCtl.waitIdle());
    }

    // Alice in room 42 as a guest, with the fixed members bob and then carol.
    void populate() {
        enterRoom(42, "alice");
        addMember(42, "bob", 0);
        addMember(42, "carol", 0);
        // Settling and then clearing here keeps the notifications from entering and joining out of
        // what each test later collects.
        settle();
        clear();
    }

    // The accounts in a member-list payload, in order; each member must be a
    // member's own text inside a string.
    static std::vector<std::string> accounts(const Json::Value& payload) {
        std::vector<std::string> out;
        // Each element must be a string holding one member's JSON. It is parsed into a
        // ChatRoomMemberInfo and written back, and the EXPECT_EQ needs the round trip to give the
        // same text, so the payload's key order and spacing must match ToJson.
        for (const auto& text : payload["result"]) {
            EXPECT_TRUE(text.isString());
            nim_chatroom::ChatRoomMemberInfo member;
            member.FromJson(parse(QString::fromStdString(text.asString())));
            EXPECT_EQ(member.ToJson(), text.asString());
            out.push_back(member.account_id);
        }
        return out;
    }

    // Builds {"replies":[reply]}. Scripting a function with it answers the next call with that
    // reply instead of letting the runtime answer from the room.
    static Json::Value oneReply(const Json::Value& reply) {
        Json::Value script;
        script["replies"].append(reply);
        return script;
    }
};

using Accounts = std::vector<std::string>;

TEST_F(NimChatroomQueriesTest, QueriesByTypeAnswerWithTheirOwnCodes) {
    // Both queries use a time offset of 0 on the room that populate built, so two notifications
    // are expected, one per query.
    populate();
    room->queryMembersType0(42, 0);
    room->queryMembersType1(42, 0);
    const auto got = settle(2);
    ASSERT_EQ(got.size(), 2u);

    EXPECT_EQ(got[0].code, N::RoomMembersType0);
    const Json::Value fixed = parse(got[0].data);
    EXPECT_EQ(keys(fixed), (Accounts{"error_code", "result", "roomId"}));
    EXPECT_EQ(fixed["error_code"].asInt(), 200);
    EXPECT_EQ(fixed["roomId"].asInt64(), 42);
    // carol comes before bob even though bob joined first, so the list keeps the order the runtime
    // answered in.
    EXPECT_EQ(accounts(fixed), (Accounts{"carol", "bob"}));  // the runtime's order
    // The payload must equal the compact rewrite of its own parse, so it carries no extra spaces
    // or other formatting.
    EXPECT_EQ(got[0].data, QString::fromStdString(nim_chatroom::WriteJsonCompact(fixed)));

    EXPECT_EQ(got[1].code, N::RoomMembersType1);
    const Json::Value guests = parse(got[1].data);
    EXPECT_EQ(keys(guests), (Accounts{"error_code", "result", "roomId"}));
    EXPECT_EQ(accounts(guests), Accounts{"alice"});

    // Each query is recorded as its argument list: the room id, the query JSON with limit 200,
    // offset and type, an empty string, and two true flags.
    const Json::Value queries = roomCtl.calls("nim_chatroom_get_members_online_async");
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(queries[0]),
              R"([42,"{\"limit\":200,\"offset\":0,\"type\":0}","",true,true])");
    EXPECT_EQ(queries[1][1].asString(), R"({"limit":200,"offset":0,"type":1})");
}

// The three member-list payloads against a text typed out key by key: every
// member as its own text inside a string, in the runtime's order.
TEST_F(NimChatroomQueriesTest, MemberListsCarryTheMembersAsTyped) {
    // 3000000001 is above 2147483647, so a room id cut down to 32 bits would no longer match.
    const std::int64_t kRoom = 3000000001LL;
    // The answer is scripted again before each query because it holds only one reply. Waiting for
    // idle between queries keeps each answer tied to its own call.
    const Json::Value answer =
        oneReply(reply(kRoom, "[" + golden::kMember + "," + golden::kBareMember + "]"));
    // The full member is expected back as typed, but the bare one in its written form,
    // kBareMemberWritten. Each is quoted as a JSON string inside result.
    const QString payload = QString::fromStdString(
        R"({"error_code":200,"result":[)" + golden::quoted(golden::kMember) + "," +
        golden::quoted(golden::kBareMemberWritten) + R"(],"roomId":3000000001})");
    roomCtl.script("nim_chatroom_get_members_online_async", answer);
    room->queryMembersType0(kRoom, 0);
    ASSERT_TRUE(roomCtl.waitIdle());
    roomCtl.script("nim_chatroom_get_members_online_async", answer);
    room->queryMembersType1(kRoom, 0);
    ASSERT_TRUE(roomCtl.waitIdle());
    roomCtl.script("nim_chatroom_get_members_by_ids_online_async", answer);
    room->queryMembersByIds(kRoom, {"bob", "cy"});
    EXPECT_EQ(settle(3), (std::vector<Notification>{note(N::RoomMembersType0, payload),
                                                    note(N::RoomMembersType1, payload),
                                                    note(N::RoomMembersByIds, payload)}));
}

TEST_F(NimChatroomQueriesTest, TheTimeOffsetIsPassedWhole) {
    // 1700000000123 does not fit in 32 bits, yet it must appear unchanged as the offset in the
    // query JSON.
    room->queryMembersType1(3000000000LL, 1700000000123LL);
    settle(1);
    const Json::Value queries = roomCtl.calls("nim_chatroom_get_members_online_async");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0][0].asInt64(), 3000000000LL);
    EXPECT_EQ(queries[0][1].asString(), R"({"limit":200,"offset":1700000000123,"type":1})");
}

// With no members, the result key is left out. A 408 answer keeps its code and also leaves result
// out. An answer for room 7 reports roomId 7, not the 3000000000 that was asked for.
TEST_F(NimChatroomQueriesTest, EmptyListsLeaveTheResultOutAndFailuresTravelInTheCode) {
    struct Case {
        const char* name;
        bool guests;
        Json::Value script;  // null: the runtime answers from the room
        Notification expected;
    };
    const Case cases[] = {
        {"nobody in the room", false, Json::Value(),
         note(N::RoomMembersType0, R"({"error_code":200,"roomId":3000000000})")},
        {"failed query", true, oneReply(reply(0, "", 408)),
         note(N::RoomMembersType1, R"({"error_code":408,"roomId":3000000000})")},
        {"answer for another room", false, oneReply(reply(7, "[]", 200)),
         note(N::RoomMembersType0, R"({"error_code":200,"roomId":7})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null script leaves the runtime to answer from the room, which is empty here because
        // this test never calls populate.
        if (!c.script.isNull()) {
            roomCtl.script("nim_chatroom_get_members_online_async", c.script);
        }
        if (c.guests) {
            room->queryMembersType1(3000000000LL, 0);
        } else {
            room->queryMembersType0(3000000000LL, 0);
        }
        EXPECT_EQ(settle(1), std::vector<Notification>{c.expected});
        // Clearing between cases means each settle(1) sees only its own case's notification.
        clear();
    }
}

TEST_F(NimChatroomQueriesTest, QueryByIdsKeepsTheOrderOfTheAnswer) {
    populate();
    // "nobody" is not in the room and drops out. The result gives carol then alice, while the call
    // still passes all three ids as a JSON array with an empty string after it.
    room->queryMembersByIds(42, {"carol", "nobody", "alice"});
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomMembersByIds);
    const Json::Value payload = parse(got[0].data);
    EXPECT_EQ(keys(payload), (Accounts{"error_code", "result", "roomId"}));
    EXPECT_EQ(payload["error_code"].asInt(), 200);
    EXPECT_EQ(payload["roomId"].asInt64(), 42);
    EXPECT_EQ(accounts(payload), (Accounts{"carol", "alice"}));

    const Json::Value queries = roomCtl.calls("nim_chatroom_get_members_by_ids_online_async");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0][1].asString(), R"(["carol","nobody","alice"])");
    EXPECT_EQ(queries[0][2].asString(), "");
}

TEST_F(NimChatroomQueriesTest, QueryByIdsPassesTheIdsInUtf8) {
    // The ids reach the runtime as a JSON array that must parse back to the same non-ASCII
    // strings. The room is empty, so the answer has no result key.
    room->queryMembersByIds(42, {QStringLiteral("ünïcode"), QStringLiteral("成员")});
    EXPECT_EQ(settle(1), std::vector<Notification>{
                             note(N::RoomMembersByIds, R"({"error_code":200,"roomId":42})")});
    const Json::Value queries = roomCtl.calls("nim_chatroom_get_members_by_ids_online_async");
    ASSERT_EQ(queries.size(), 1u);
    Json::Value ids;
    ids.append("ünïcode");
    ids.append("成员");
    EXPECT_EQ(parse(QString::fromStdString(queries[0][1].asString())), ids);
}

// The four answers are a 404 with an empty list, a 408 with no data, a member of room 43, and a
// room id that differs from 42 above bit 31. The facade must report none of them.
TEST_F(NimChatroomQueriesTest, QueryByIdsTellsNothingOfAFailureOrOfAnotherRoom) {
    populate();
    const Json::Value answers[] = {
        reply(0, "[]", 404),
        reply(0, "", 408),
        reply(43, R"([{"account_id":"bob","room_id":43}])", 200),
        // Equal to 42 in the low 32 bits only.
        reply((std::int64_t(1) << 32) + 42, R"([{"account_id":"bob"}])", 200),
    };
    for (const Json::Value& answer : answers) {
        roomCtl.script("nim_chatroom_get_members_by_ids_online_async", oneReply(answer));
        room->queryMembersByIds(42, {"bob"});
    }
    // Waiting for idle lets all four scripted calls be answered before counting them. settle()
    // must then come back empty.
    ASSERT_TRUE(roomCtl.waitIdle());
    EXPECT_EQ(roomCtl.count("nim_chatroom_get_members_by_ids_online_async"), 4);
    EXPECT_TRUE(settle().empty());
}

TEST_F(NimChatroomQueriesTest, KickPassesTheReasonAsOneLineOfJsonAndReportsNothing) {
    populate();
    room->kickMember(42, "bob", QStringLiteral("spam \"links\" ✓"));
    room->kickMember(42, "nobody", "");
    // Only the room's own notification of the kick is heard.
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomNotification);
    // Only bob, the kick that named a present member, appears in the target list.
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(parse(got[0].data)["target"]), R"(["bob"])");

    const Json::Value kicks = roomCtl.calls("nim_chatroom_kick_member_async");
    ASSERT_EQ(kicks.size(), 2u);
    EXPECT_EQ(kicks[0][0].asInt64(), 42);
    EXPECT_EQ(kicks[0][1].asString(), "bob");
    EXPECT_EQ(kicks[0][2].asString(), "{\"reason\":\"spam \\\"links\\\" \\u2713\"}");
    EXPECT_EQ(kicks[0][3].asString(), "");
    EXPECT_TRUE(kicks[0][4].asBool());  // a callback, which does nothing
    EXPECT_TRUE(kicks[0][5].asBool());
    EXPECT_EQ(kicks[1][2].asString(), R"({"reason":""})");
    EXPECT_EQ(roomCtl.outstanding(), 0);
}

// The enter data comes from the IM connection, on its thread, whatever its code.
class NimChatroomEnterDataTest : public NimChatroomQueriesTest {
protected:
    // Resetting imCtl before init means the IM calls the tests read are only this test's own. init
    // must succeed for requestEnter to reach the IM connection.
    void SetUp() override {
        NimChatroomQueriesTest::SetUp();
        imCtl.reset();
        ASSERT_TRUE(QNIM::insIMClient()->init("app-key"));
    }
    // The room fixture is torn down first, then the IM client is cleaned up, and the test waits
    // for imCtl to go idle before the next one starts.
    void TearDown() override {
        NimChatroomQueriesTest::TearDown();
        QNIM::insIMClient()->cleanup();
        imCtl.waitIdle();
    }
};

// This follows the full path: the IM request carries the room id and an empty string, the
// payload's result holds the enter data as a string, and that string passed to enter yields
// RoomEntered.
TEST_F(NimChatroomEnterDataTest, RequestedEnterDataLetsTheUserIn) {
    room->requestEnter(3000000000LL);
    const auto got = settle(1);
    const Json::Value request = imCtl.calls("nim_plugin_chatroom_request_enter_async");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0][0].asInt64(), 3000000000LL);
    EXPECT_EQ(request[0][1].asString(), "");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomEnterData);
    const Json::Value payload = parse(got[0].data);
    EXPECT_EQ(keys(payload), (Accounts{"error_code", "result"}));
    EXPECT_EQ(payload["error_code"].asInt(), 200);
    const std::string enterData = payload["result"].asString();
    EXPECT_EQ(
        enterData,
        R"({"account":"standin_user","room_id":3000000000,"token":"standin-enter-3000000000"})");
    EXPECT_EQ(got[0].data, QString::fromStdString(nim_chatroom::WriteJsonCompact(payload)));

    clear();
    ASSERT_TRUE(room->enter(3000000000LL, enterData.c_str(), "Me", "", ""));
    const auto entered = settle(1);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].code, N::RoomEntered);
    const Json::Value me =
        parse(QString::fromStdString(parse(entered[0].data)["my_info"].asString()));
    EXPECT_EQ(me["account_id"].asString(), "standin_user");
    EXPECT_EQ(me["room_id"].asInt64(), 3000000000LL);
}

TEST_F(NimChatroomEnterDataTest, FailedRequestsAreReportedWithTheirCode) {
    // One request is scripted with two replies, and each becomes its own RoomEnterData. A 408 with
    // null json gives an empty result, and a 200 whose text is not JSON passes that text on
    // unchanged.
    Json::Value script;
    script["replies"][0]["code"] = 408;
    script["replies"][0]["json"] = Json::Value::null;
    script["replies"][1]["code"] = 200;
    script["replies"][1]["json"] = "not json {";
    imCtl.script("nim_plugin_chatroom_request_enter_async", script);
    room->requestEnter(42);
    EXPECT_EQ(settle(2), (std::vector<Notification>{
                             note(N::RoomEnterData, R"({"error_code":408,"result":""})"),
                             note(N::RoomEnterData, R"({"error_code":200,"result":"not json {"})"),
                         }));
}

}  // namespace
