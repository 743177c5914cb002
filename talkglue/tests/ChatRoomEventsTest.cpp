// Entering, leaving, sending and the room's events, through the registrations
// against the stand-in chat-room runtime.
#include <gtest/gtest.h>

#include "ChatRoomFixture.h"
#include "chatroom/ChatRoomJson.h"

namespace {

using namespace nim_chatroom;

// One enter callback as recorded: the step enum is stored as int, so tests can compare it with
// plain numbers.
struct EnterEvent {
    std::int64_t roomId;
    int step;
    int code;
    ChatRoomInfo info;
    ChatRoomMemberInfo me;
};

// Shared by acknowledgements and received messages; received ones carry no code and store 0.
struct RoomMessage {
    std::int64_t roomId;
    int code;
    ChatRoomMessage message;
};

class ChatRoomEventsTest : public ChatRoomFixture {
protected:
    void registerEnter() {
        // The callback runs on a runtime thread and only pushes into the inbox. The lambda
        // captures this, so it must not be called after the fixture is gone.
        ChatRoom::RegEnterCb(
            [this](std::int64_t roomId, NIMChatRoomEnterStep step, int code,
                   const ChatRoomInfo& info, const ChatRoomMemberInfo& me) {
                enters.push({roomId, step, code, info, me});
            },
            "");
    }
    void registerAck() {
        ChatRoom::RegSendMsgAckCb(
            [this](std::int64_t roomId, int code, const ChatRoomMessage& message) {
                acks.push({roomId, code, message});
            },
            "");
    }
    void registerReceive() {
        ChatRoom::RegReceiveMsgCb(
            [this](std::int64_t roomId, const ChatRoomMessage& message) {
                received.push({roomId, 0, message});
            },
            "");
    }
    void registerNotifications() {
        ChatRoom::RegReceiveNotificationCb(
            [this](std::int64_t roomId, const ChatRoomNotification& n) {
                notifications.push({roomId, n});
            },
            "");
    }
    // Builds a reply for ctl.fire and ctl.script: number carries the room id, number2 a second
    // number, code the result code and json the text. For enter replies number2 is the step, so
    // reply(0, "", 408, 5) is a step-5 report with code 408; for exit replies it is the reason
    // code.
    static Json::Value reply(std::int64_t roomId, const Json::Value& json, int code = 200,
                             std::int64_t number2 = 0) {
        Json::Value r;
        r["number"] = Json::Int64(roomId);
        r["number2"] = Json::Int64(number2);
        r["code"] = code;
        r["json"] = json;
        return r;
    }

    Inbox<EnterEvent> enters;
    Inbox<RoomMessage> acks;
    Inbox<RoomMessage> received;
    Inbox<std::pair<std::int64_t, ChatRoomNotification>> notifications;
};

TEST_F(ChatRoomEventsTest, EnterReportsEachStepThenTheRoomAndTheOwnMember) {
    registerEnter();
    ChatRoomEnterInfo info;
    info.Set("nick", "Alice");
    info.Set("avatar", "a.png");
    ASSERT_TRUE(ChatRoom::Enter(42, R"({"account":"alice"})", info, ""));
    // Five steps arrive, numbered 1 to 5 in order, each with code 200.
    ASSERT_TRUE(enters.waitFor(5));
    const auto events = enters.items();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].roomId, 42);
        EXPECT_EQ(events[i].step, i + 1);
        EXPECT_EQ(events[i].code, 200);
    }
    EXPECT_EQ(events[3].info.id, 0);  // progress steps carry no room
    EXPECT_EQ(events[4].info.id, 42);
    EXPECT_EQ(events[4].info.online_count, 1);
    EXPECT_EQ(events[4].me.account_id, "alice");
    EXPECT_EQ(events[4].me.nick, "Alice");
    EXPECT_EQ(events[4].me.avatar, "a.png");
    EXPECT_EQ(events[4].me.room_id, 42);

    const Json::Value sent = ctl.calls("nim_chatroom_enter");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0].asInt64(), 42);
    EXPECT_EQ(sent[0][1].asString(), R"({"account":"alice"})");
    // The enter info is written as compact JSON with its keys in sorted order, so avatar comes
    // before nick whatever order Set was called in.
    EXPECT_EQ(sent[0][2].asString(), R"({"avatar":"a.png","nick":"Alice"})");
    EXPECT_EQ(sent[0][3].asString(), "");
    // Login state 1 follows a completed enter; after an exit or a kick it is 2.
    EXPECT_EQ(ChatRoom::GetLoginState(42, ""), 1);
}

TEST_F(ChatRoomEventsTest, EnterWithoutEnterDataIsRefusedAndAnEmptyInfoIsAnEmptyText) {
    registerEnter();
    // The runtime is still called, and its refusal becomes the false result. An empty info is
    // passed as an empty text rather than as "{}", and no enter callback follows.
    EXPECT_FALSE(ChatRoom::Enter(42, "", {}, ""));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(enters.size(), 0u);
    EXPECT_EQ(ctl.calls("nim_chatroom_enter")[0][2].asString(), "");
}

TEST_F(ChatRoomEventsTest, AnonymousEnterPassesBothTexts) {
    registerEnter();
    ChatRoomAnonymousEnterInfo anonymity;
    anonymity.address = {"link.example:8080"};
    anonymity.app_key = "key";
    ASSERT_TRUE(ChatRoom::EnterWithAnonymity(7, anonymity, {}, "x"));
    ASSERT_TRUE(enters.waitFor(5));
    EXPECT_EQ(enters.items()[4].code, 200);
    // rfind with position 0 is a starts-with check: the runtime names an anonymous member with the
    // prefix "anonymous_".
    EXPECT_EQ(enters.items()[4].me.account_id.rfind("anonymous_", 0), 0u);
    const Json::Value sent = ctl.calls("nim_chatroom_enter_with_anoymity");
    ASSERT_EQ(sent.size(), 1u);
    // The anonymity record goes as its own JSON text, the enter info as an empty text and the
    // extension unchanged.
    EXPECT_EQ(sent[0][1].asString(), anonymity.ToJsonText());
    EXPECT_EQ(sent[0][2].asString(), "");
    EXPECT_EQ(sent[0][3].asString(), "x");
}

TEST_F(ChatRoomEventsTest, EnterResultThatDoesNotReadStillCallsBackWithDefaults) {
    registerEnter();
    Json::Value script;
    // Three step-5 replies whose texts will not read as an object: an empty text, a null and an
    // array. Each still reaches the callback with the room id of the Enter call rather than the
    // reply's 0, and with default records: id 0, queuelevel 1, member type -2, guest_flag 1.
    script["replies"].append(reply(0, "", 408, 5));
    script["replies"].append(reply(0, Json::Value::null, 200, 5));
    script["replies"].append(reply(0, "[1]", 200, 5));
    ctl.script("nim_chatroom_enter", script);
    ASSERT_TRUE(ChatRoom::Enter(9, "data", {}, ""));
    ASSERT_TRUE(enters.waitFor(3));
    for (const auto& e : enters.items()) {
        EXPECT_EQ(e.roomId, 9);
        EXPECT_EQ(e.step, 5);
        EXPECT_EQ(e.info.id, 0);
        EXPECT_EQ(e.info.queuelevel, 1);
        EXPECT_EQ(e.me.type, -2);
        EXPECT_EQ(e.me.guest_flag, 1);
    }
    // The result code is passed on as scripted even when the text is unreadable.
    EXPECT_EQ(enters.items()[0].code, 408);
}

TEST_F(ChatRoomEventsTest, SendIsAcknowledgedWithTheStampedMessage) {
    enterRoom(42, "alice", "Alice");
    registerAck();
    ChatRoomMessageOptions options;
    options.ext = R"({"k":1})";
    // The runtime stamps the acknowledged message with room, sender, nick and time, and keeps the
    // client id, attachment and ext from the built message.
    ChatRoom::SendMsg(42, ChatRoom::CreateRoomMessage(0, "cid-1", "hi", "", options), "");
    ChatRoom::SendMsg(43, ChatRoom::CreateRoomMessage(0, "cid-2", "hi", "", options), "");
    ASSERT_TRUE(acks.waitFor(2));
    const auto ack = acks.items()[0];
    EXPECT_EQ(ack.roomId, 42);
    EXPECT_EQ(ack.code, 200);
    EXPECT_EQ(ack.message.room_id, 42);
    EXPECT_EQ(ack.message.from_id, "alice");
    EXPECT_EQ(ack.message.from_nick, "Alice");
    EXPECT_EQ(ack.message.client_msg_id, "cid-1");
    EXPECT_EQ(ack.message.msg_attach, "hi");
    EXPECT_EQ(ack.message.options.ext, R"({"k":1})");
    EXPECT_GT(ack.message.time, 0);
    // Not in room 43.
    EXPECT_EQ(acks.items()[1].roomId, 43);
    // The send to room 43 fails with 403 because only room 42 was entered, and it is still
    // acknowledged.
    EXPECT_EQ(acks.items()[1].code, 403);
}

TEST_F(ChatRoomEventsTest, AcknowledgementThatIsNotJsonGivesTheDefaultMessage) {
    registerAck();
    // Text that is not JSON, a JSON array and a null text all give the default message, whose
    // room_id is -1, while the room id and code of the reply pass through.
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_send_msg_ack_cb", reply(42, "not json", 500)));
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_send_msg_ack_cb", reply(42, "[1]", 200)));
    Json::Value nullText = reply(42, Json::Value::null, 200);
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_send_msg_ack_cb", nullText));
    ASSERT_TRUE(acks.waitFor(3));
    const auto items = acks.items();
    EXPECT_EQ(items[0].roomId, 42);
    EXPECT_EQ(items[0].code, 500);
    EXPECT_EQ(items[0].message.room_id, -1);
    EXPECT_EQ(items[1].message.room_id, -1);
    EXPECT_EQ(items[2].message.room_id, -1);
}

TEST_F(ChatRoomEventsTest, ReceivedTextsThatAreNotJsonAreDropped) {
    registerReceive();
    registerNotifications();
    const char* msgReg = "nim_chatroom_reg_receive_msg_cb";
    const char* noteReg = "nim_chatroom_reg_receive_notification_cb";
    // Each broken, empty, array or string text is dropped without a call; only the object texts
    // below reach the callbacks.
    ASSERT_TRUE(ctl.fire(msgReg, reply(42, "{broken")));
    ASSERT_TRUE(ctl.fire(msgReg, reply(42, "")));
    ASSERT_TRUE(ctl.fire(msgReg, reply(42, "[1]")));
    ASSERT_TRUE(ctl.fire(noteReg, reply(42, "{broken")));
    ASSERT_TRUE(ctl.fire(noteReg, reply(42, "\"text\"")));
    ASSERT_TRUE(ctl.fire(msgReg, reply(42, R"({"body":"ok"})")));
    ASSERT_TRUE(ctl.fire(noteReg, reply(42, R"({"id":312,"data":{"target":["bob"]}})")));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.items()[0].roomId, 42);
    EXPECT_EQ(received.items()[0].message.body, "ok");
    EXPECT_EQ(received.items()[0].message.room_id, 0);  // the text named no room
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.items()[0].second.id, 312);
    EXPECT_EQ(notifications.items()[0].second.target, std::list<std::string>{"bob"});
}

TEST_F(ChatRoomEventsTest, BatchThatIsNotAnArrayIsDropped) {
    Inbox<std::list<ChatRoomMessage>> batches;
    ChatRoom::RegReceiveMsgsCb(
        [&](std::int64_t, const std::list<ChatRoomMessage>& messages) { batches.push(messages); },
        "");
    const char* reg = "nim_chatroom_reg_receive_msgs_cb";
    // An object or an unparsable text is dropped. Only an array is delivered, and each element
    // without room_id reads as room 0.
    ASSERT_TRUE(ctl.fire(reg, reply(42, R"({"body":"x"})")));
    ASSERT_TRUE(ctl.fire(reg, reply(42, "oops")));
    ASSERT_TRUE(ctl.fire(reg, reply(42, R"([{"body":"1"},{"body":"2","room_id":42}])")));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(batches.size(), 1u);
    const auto list = batches.items()[0];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().body, "1");
    EXPECT_EQ(list.front().room_id, 0);
    EXPECT_EQ(list.back().room_id, 42);
    // Replaces the function that captures the local batches by reference, so no later event
    // reaches it after this test returns.
    ChatRoom::RegReceiveMsgsCb(nullptr, "");
}

TEST_F(ChatRoomEventsTest, TheExitFormRegisteredLastIsTheOneCalled) {
    Inbox<int> reasons;
    Inbox<NIMChatRoomExitReasonInfo> infos;
    const ChatRoom::ExitCallback reasonForm = [&](std::int64_t, int, NIMChatRoomExitReason r) {
        reasons.push(r);
    };
    const ChatRoom::ExitCallbackWithReasonInfo infoForm =
        [&](std::int64_t, int, const NIMChatRoomExitReasonInfo& info) { infos.push(info); };

    // The exit registration keeps one form: registering the info form replaces the reason form, so
    // only infos grows until the reason form is registered again.
    ChatRoom::RegExitCb(reasonForm, "");
    ChatRoom::RegExitCb(infoForm, "");
    enterRoom(42, "alice");
    // Exit yields an info with code 0. The fired event then gives code 7 from number2 and
    // notify_ext from the reply's "ext".
    ChatRoom::Exit(42, "");
    Json::Value fired = reply(42, "", 200, 7);
    fired["ext"] = "bye";
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_exit_cb", fired));
    ASSERT_TRUE(infos.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(reasons.size(), 0u);
    EXPECT_EQ(infos.items()[0].code, 0);
    EXPECT_EQ(infos.items()[1].code, 7);
    EXPECT_EQ(infos.items()[1].notify_ext, "bye");
    EXPECT_EQ(ChatRoom::GetLoginState(42, ""), 2);

    // Registering the reason form again switches back: the same fired event now gives reason 7,
    // and infos stays at two.
    ChatRoom::RegExitCb(reasonForm, "");
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_exit_cb", fired));
    ASSERT_TRUE(reasons.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(reasons.items()[0], 7);
    EXPECT_EQ(infos.size(), 2u);
}

TEST_F(ChatRoomEventsTest, OtherMembersMessagesNotificationsAndLinkConditionsArrive) {
    enterRoom(42, "alice");
    registerReceive();
    registerNotifications();
    Inbox<std::pair<std::int64_t, int>> links;
    Inbox<int> exits;
    ChatRoom::RegLinkConditionCb(
        [&](std::int64_t roomId, NIMChatRoomLinkCondition c) {
            links.push({roomId, c});
        },
        "");
    ChatRoom::RegExitCb(
        [&](std::int64_t, int, NIMChatRoomExitReason reason) { exits.push(reason); }, "");

    Json::Value bob;
    bob["room_id"] = 42;
    bob["account_id"] = "bob";
    bob["nick"] = "Bob";
    // Each ctl.event makes the runtime act as in a live room. A member entering gives notification
    // 312 with the new member's nick. A message from another member arrives with a client id
    // filled in. The link condition is passed on as is, and a kick gives exit reason 4 and logs
    // the room out.
    ASSERT_TRUE(ctl.event("member_enter", bob));
    Json::Value message;
    message["room_id"] = 42;
    message["from_id"] = "bob";
    message["msg_type"] = 0;
    message["msg_attach"] = "hello";
    ASSERT_TRUE(ctl.event("message", message));
    Json::Value link;
    link["room_id"] = 42;
    link["condition"] = 3;
    ASSERT_TRUE(ctl.event("link_condition", link));
    Json::Value kicked;
    kicked["room_id"] = 42;
    kicked["reason"] = 4;
    ASSERT_TRUE(ctl.event("kicked_out", kicked));
    // An event name the runtime does not know is reported as false.
    EXPECT_FALSE(ctl.event("no_such_event"));

    ASSERT_TRUE(exits.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.items()[0].first, 42);
    EXPECT_EQ(notifications.items()[0].second.id, 312);
    EXPECT_EQ(notifications.items()[0].second.tarNick, std::list<std::string>{"Bob"});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.items()[0].message.from_id, "bob");
    EXPECT_EQ(received.items()[0].message.msg_attach, "hello");
    EXPECT_EQ(received.items()[0].message.room_id, 42);
    EXPECT_FALSE(received.items()[0].message.client_msg_id.empty());
    EXPECT_EQ(links.items(), (std::vector<std::pair<std::int64_t, int>>{{42, 3}}));
    EXPECT_EQ(exits.items(), std::vector<int>{4});
    EXPECT_EQ(ChatRoom::GetLoginState(42, ""), 2);
}

TEST_F(ChatRoomEventsTest, WithBatchReportsMessagesArriveAsLists) {
    Inbox<size_t> batches;
    registerReceive();
    ChatRoom::RegReceiveMsgsCb(
        [&](std::int64_t, const std::list<ChatRoomMessage>& list) { batches.push(list.size()); },
        "");
    // With batch report on, a single incoming message goes to the batch callback as a list, and
    // the single-message callback gets nothing.
    ChatRoom::SetMsgsBatchReport(true, "");
    Json::Value message;
    message["room_id"] = 5;
    message["from_id"] = "bob";
    ASSERT_TRUE(ctl.event("message", message));
    ASSERT_TRUE(batches.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(received.size(), 0u);
}

TEST_F(ChatRoomEventsTest, EmptyOrUnregisteredCallbacksReceiveNothing) {
    registerEnter();
    registerAck();
    registerReceive();
    registerNotifications();
    ChatRoom::RegReceiveMsgsCb(
        [](std::int64_t, const std::list<ChatRoomMessage>&) { ADD_FAILURE(); }, "");
    ChatRoom::RegLinkConditionCb([](std::int64_t, NIMChatRoomLinkCondition) { ADD_FAILURE(); }, "");
    ChatRoom::RegExitCb([](std::int64_t, int, NIMChatRoomExitReason) { ADD_FAILURE(); }, "");
    ChatRoom::RegExitCb([](std::int64_t, int, const NIMChatRoomExitReasonInfo&) { ADD_FAILURE(); },
                        "");
    // UnregisterAllCb empties every registration holder, including both exit forms, but leaves the
    // runtime's handlers in place.
    ChatRoom::UnregisterAllCb();
    // The runtime was not told: it still calls, and nothing answers.
    for (const char* reg :
         {"nim_chatroom_reg_enter_cb", "nim_chatroom_reg_exit_cb",
          "nim_chatroom_reg_send_msg_ack_cb", "nim_chatroom_reg_receive_msg_cb",
          "nim_chatroom_reg_receive_msgs_cb", "nim_chatroom_reg_receive_notification_cb",
          "nim_chatroom_reg_link_condition_cb"}) {
        ASSERT_TRUE(ctl.hasHandler(reg)) << reg;
        EXPECT_TRUE(ctl.fire(reg, reply(1, "[]", 200, 5))) << reg;
    }
    // An empty function registered anew also answers nothing.
    ChatRoom::RegEnterCb(nullptr, "");
    // Registering nullptr puts an empty function in the enter holder, so this fire also reaches
    // nothing.
    EXPECT_TRUE(ctl.fire("nim_chatroom_reg_enter_cb", reply(1, "{}", 200, 5)));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(enters.size() + acks.size() + received.size() + notifications.size(), 0u);
}

TEST_F(ChatRoomEventsTest, RegistrationsPassTheExtensionAndTheirHolder) {
    registerEnter();
    ChatRoom::RegLinkConditionCb(nullptr, "ext");
    const Json::Value enter = ctl.calls("nim_chatroom_reg_enter_cb");
    ASSERT_EQ(enter.size(), 1u);
    // Each registration is recorded as the extension, then whether the callback and the user data
    // were non-null.
    EXPECT_EQ(WriteJsonCompact(enter[0]), R"(["",true,true])");
    const Json::Value link = ctl.calls("nim_chatroom_reg_link_condition_cb");
    ASSERT_EQ(link.size(), 1u);
    // The holder's address travels even when the holder is empty.
    EXPECT_EQ(WriteJsonCompact(link[0]), R"(["ext",true,true])");
}

}  // namespace
