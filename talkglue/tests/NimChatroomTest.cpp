// The chat-room facade: the object, start-up, entering and leaving, the room
// filter on messages, acknowledgements and notifications, the room's other
// events and sending, against the stand-in chat-room runtime loaded from disk.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMetaType>
#include <QSignalSpy>
#include <set>

#include "ChatRoomGolden.h"
#include "ChatroomFacadeFixture.h"
#include "INimChatroom.h"
#include "NimChatroom.h"
#include "chatroom/ChatRoomMessage.h"
#include "chatroom/ChatRoomNotification.h"

namespace {

using QNIM::NimChatroom;

// Takes the room signal the way the chat-room window may: connected by the
// signal's text, queued, into a slot.
class TextConnectedReceiver : public QObject {
    Q_OBJECT

public:
    // Each delivered signal is appended in arrival order, so after settling the tests can check
    // both how many arrived and their order.
    std::vector<std::pair<QNIM::NIMNotification, QString>> got;

public slots:
    // The SLOT text has to match this declaration, parameter written as QNIM::NIMNotification, or
    // the text-based connect fails and returns false.
    void onRoom(QNIM::NIMNotification code, const QString& data) { got.emplace_back(code, data); }
};

// insChatroom and NimChatroom::ins must hand out the same parentless object, and the interface may
// add to QObject exactly one method, the signal.
TEST(NimChatroomObjectTest, OneObjectWhoseOnlyMetaMethodIsTheRoomSignal) {
    QNIM::INimChatroom* chatroom = QNIM::insChatroom();
    ASSERT_NE(chatroom, nullptr);
    EXPECT_EQ(chatroom, QNIM::insChatroom());
    EXPECT_EQ(chatroom, NimChatroom::ins());
    EXPECT_EQ(chatroom->parent(), nullptr);

    const QMetaObject& iface = QNIM::INimChatroom::staticMetaObject;
    EXPECT_STREQ(iface.className(), "QNIM::INimChatroom");
    EXPECT_EQ(iface.superClass(), &QObject::staticMetaObject);
    // Subtracting methodOffset leaves out the methods inherited from QObject, so 1 means no slot
    // or invokable exists beside sig_chatroom.
    ASSERT_EQ(iface.methodCount() - iface.methodOffset(), 1);
    const QMetaMethod signal = iface.method(iface.methodOffset());
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    // The type stays unqualified in the normalized signature, so the SIGNAL text used by a connect
    // must spell it NIMNotification.
    EXPECT_EQ(QByteArray(signal.methodSignature()), "sig_chatroom(NIMNotification,QString)");
    // The class shares its interface's meta-object.
    EXPECT_EQ(chatroom->metaObject(), &iface);
}

// The helpers build the JSON that the runtime's side raises and the text the facade is expected to
// emit for it.
class NimChatroomTest : public ChatroomFacadeFixture {
protected:
    // A message of another member, raised on the runtime's side.
    static Json::Value message(std::int64_t roomId, const std::string& attach) {
        // Json::Int64 keeps room ids above 32 bits exact, for example 3000000000, and every
        // message comes from bob with msg_type 0.
        Json::Value m;
        m["room_id"] = Json::Int64(roomId);
        m["from_id"] = "bob";
        m["from_nick"] = "Bob";
        m["msg_type"] = 0;
        m["msg_attach"] = attach;
        return m;
    }
    // Used where the runtime hands the facade a message as one string rather than as a JSON value.
    static std::string compactText(const Json::Value& json) {
        return nim_chatroom::WriteJsonCompact(json);
    }
    // What the binding's record makes of a message or notification text.
    static QString recordText(bool isNotification, const Json::Value& json) {
        // The input is round-tripped through FromJson and ToJsonText, so the expected text carries
        // the defaults and key order the record adds rather than the raw input.
        if (isNotification) {
            nim_chatroom::ChatRoomNotification n;
            n.FromJson(json);
            return QString::fromStdString(n.ToJsonText());
        }
        nim_chatroom::ChatRoomMessage m;
        m.FromJson(json);
        return QString::fromStdString(m.ToJsonText());
    }
    // The target is the room tag, so each notification can be told apart; tarNick follows it, as
    // "42" gives "42_nick". The id 312 matches what member_enter yields below.
    static Json::Value notificationOf(const std::string& target) {
        Json::Value n;
        n["id"] = 312;
        n["data"]["target"].append(target);
        n["data"]["tarNick"].append(target + "_nick");
        return n;
    }
};

// The receiver is connected queued, so nothing reaches it until settle runs the event loop; queued
// arguments also need the type to be known by name.
TEST_F(NimChatroomTest, QueuedReceiversConnectedByTheSignalsTextGetIt) {
    // The type is known by name once the IM client exists; the chat room
    // itself registers nothing.
    ASSERT_NE(QMetaType::type("NIMNotification"), QMetaType::UnknownType);
    TextConnectedReceiver receiver;
    ASSERT_TRUE(QObject::connect(room, SIGNAL(sig_chatroom(NIMNotification, QString)), &receiver,
                                 SLOT(onRoom(QNIM::NIMNotification, QString)),
                                 Qt::QueuedConnection));
    Json::Value link;
    link["room_id"] = 5;
    link["condition"] = 2;
    // Room 5 was never entered, yet the link condition still gets through, and the emitted data
    // keeps only the condition.
    ASSERT_TRUE(roomCtl.event("link_condition", link));
    settle(1);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0].first, QNIM::RoomLinkCondition);
    EXPECT_EQ(receiver.got[0].second, R"({"condition":2})");
}

TEST_F(NimChatroomTest, InitStartsTheRuntimeByItsBareNameThenRegistersInOrder) {
    std::vector<std::string> order;
    // The journal lists calls in the order made; argument 0 is the extension text, always empty
    // here.
    for (const auto& entry : roomCtl.journal()) {
        order.push_back(entry["fn"].asString());
        SCOPED_TRACE(order.back());
        EXPECT_EQ(entry["args"][0].asString(), "");  // empty extension
        // nim_chatroom_init takes no callback, so only the registrations are checked for a
        // callback and its holder.
        if (order.back() != "nim_chatroom_init") {
            EXPECT_TRUE(entry["args"][1].asBool());  // a callback
            EXPECT_TRUE(entry["args"][2].asBool());  // its holder
        }
    }
    const std::vector<std::string> expected = {
        "nim_chatroom_init",
        "nim_chatroom_reg_receive_msg_cb",
        "nim_chatroom_reg_send_msg_ack_cb",
        "nim_chatroom_reg_enter_cb",
        "nim_chatroom_reg_exit_cb",
        "nim_chatroom_reg_receive_notification_cb",
        "nim_chatroom_reg_link_condition_cb",
    };
    EXPECT_EQ(order, expected);
    // Called without a count, settle returns whatever arrived, and start-up emits nothing.
    EXPECT_TRUE(settle().empty());
}

TEST_F(NimChatroomTest, EnterSendsTheUsersDetailsWithTheExtensionAsRead) {
    struct Case {
        const char* name;
        const char* extJson;
        const char* ext;  // as "ext" and "notify_ext" receive it
    };
    // The extension is parsed and written back compact; unreadable input yields null. The result
    // goes into "ext" and "notify_ext" as a string, so "null" is text, not a JSON null.
    const Case cases[] = {
        {"no extension", "", "null"},
        {"object, rewritten in key order", R"({ "b": 1, "a": "x" })", R"({"a":"x","b":1})"},
        {"not JSON", "not json", "null"},
        // The reader's result is not looked at: what it read so far is sent.
        {"cut short", R"({"a":1,)", R"({"a":1})"},
    };
    // Each case enters a new room, 101 to 104, so currentRoomId visibly changes every time.
    std::int64_t roomId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++roomId;
        EXPECT_TRUE(room->enter(roomId, R"({"account":"alice"})", "Alice", "a.png", c.extJson));
        EXPECT_EQ(room->currentRoomId(), roomId);
        const Json::Value calls = roomCtl.calls("nim_chatroom_enter");
        ASSERT_GT(calls.size(), 0u);
        // The last recorded enter call belongs to this case.
        const Json::Value& sent = calls[calls.size() - 1];
        EXPECT_EQ(sent[0].asInt64(), roomId);
        EXPECT_EQ(sent[1].asString(), R"({"account":"alice"})");
        Json::Value info;
        info["avatar"] = "a.png";
        info["ext"] = c.ext;
        info["nick"] = "Alice";
        info["notify_ext"] = c.ext;
        EXPECT_EQ(sent[2].asString(), nim_chatroom::WriteJsonCompact(info));
        EXPECT_EQ(sent[3].asString(), "");
    }
    // Each of the four enters produces one RoomEntered; they are drained here.
    settle(4);
}

TEST_F(NimChatroomTest, EnteredIsReportedOnceAtTheLastStepWithTheRoomAndTheOwnMember) {
    ASSERT_TRUE(room->enter(42, R"({"account":"alice"})", "Alice", "a.png", ""));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);  // steps 1 to 4 emit nothing
    EXPECT_EQ(got[0].code, N::RoomEntered);
    const Json::Value payload = parse(got[0].data);
    // keys yields the member names sorted, so the payload has exactly these five.
    EXPECT_EQ(keys(payload),
              (std::vector<std::string>{"error_code", "info", "my_info", "room_id", "step"}));
    EXPECT_EQ(payload["error_code"].asInt(), 200);
    EXPECT_EQ(payload["room_id"].asInt64(), 42);
    EXPECT_EQ(payload["step"].asInt(), 5);
    // The two records travel as their own texts inside strings.
    ASSERT_TRUE(payload["info"].isString());
    ASSERT_TRUE(payload["my_info"].isString());
    const Json::Value info = parse(QString::fromStdString(payload["info"].asString()));
    EXPECT_EQ(info["id"].asInt64(), 42);
    EXPECT_EQ(info["online_count"].asInt(), 1);
    const Json::Value me = parse(QString::fromStdString(payload["my_info"].asString()));
    EXPECT_EQ(me["account_id"].asString(), "alice");
    EXPECT_EQ(me["nick"].asString(), "Alice");
    EXPECT_EQ(me["avatar"].asString(), "a.png");
    EXPECT_EQ(me["room_id"].asInt64(), 42);
    // Written compact: members in key order, no line feed.
    EXPECT_EQ(got[0].data, QString::fromStdString(nim_chatroom::WriteJsonCompact(payload)));
}

// reply takes the room, the text, the error code and the step. The step-4 success and the step-1
// failure are dropped; only the step-5 failure is emitted, and the room id above 32 bits survives.
TEST_F(NimChatroomTest, EnterEventsOfOtherStepsAreDroppedAndFailuresAtTheLastStepReported) {
    const char* reg = "nim_chatroom_reg_enter_cb";
    Json::Value result;
    result["room_info"]["id"] = Json::Int64(3000000000LL);
    result["my_info"]["account_id"] = "alice";
    ASSERT_TRUE(
        roomCtl.fire(reg, reply(3000000000LL, nim_chatroom::WriteJsonCompact(result), 200, 4)));
    ASSERT_TRUE(roomCtl.fire(reg, reply(3000000000LL, "", 408, 1)));
    ASSERT_TRUE(roomCtl.fire(reg, reply(3000000000LL, "", 408, 5)));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    // The room and the member as the records are made, with their defaults.
    const std::string noRoom =
        R"({"announcement":"","broadcast_url":"","creator_id":"","ext":"","id":0,"mute_all":0,)"
        R"("name":"","online_count":0,"queuelevel":1,"valid_flag":0})";
    const std::string noMember =
        R"({"account_id":"","avatar":"","enter_timetag":0,"ext":"","guest_flag":1,)"
        R"("is_blacklist":0,"is_muted":0,"level":0,"nick":"","online_state":0,"room_id":0,)"
        R"("temp_mute":0,"temp_mute_rest_duration":0,"type":-2,"update_timetag":0,"valid":0})";
    // quoted embeds each record's text as a JSON string inside the payload.
    EXPECT_EQ(got[0],
              note(N::RoomEntered,
                   QString::fromStdString(R"({"error_code":408,"info":)" + golden::quoted(noRoom) +
                                          R"(,"my_info":)" + golden::quoted(noMember) +
                                          R"(,"room_id":3000000000,"step":5})")));
}

// Every payload that carries a record, fired at the registrations with the
// runtime's texts and compared with texts typed out key by key.
TEST_F(NimChatroomTest, PayloadsCarryTheRecordsAsTyped) {
    const std::int64_t kRoom = 3000000001LL;
    enterRoom(kRoom, "alice");
    // The runtime sends room_info and my_info together; the facade emits them as separate "info"
    // and "my_info" strings.
    const std::string entered =
        R"({"my_info":)" + golden::kMember + R"(,"room_info":)" + golden::kRoomInfo + "}";
    struct Case {
        const char* name;
        const char* reg;
        Json::Value reply;
        N code;
        std::string payload;
    };
    // The failed acknowledgement with code 416 must give the same payload as the successful one.
    const Case cases[] = {
        {"message", "nim_chatroom_reg_receive_msg_cb", reply(kRoom, golden::kMessageIn),
         N::RoomMsgReceived, golden::kMessage},
        {"acknowledgement", "nim_chatroom_reg_send_msg_ack_cb", reply(kRoom, golden::kMessageIn),
         N::RoomSendAck, golden::kMessage},
        {"failed acknowledgement: the code stays out", "nim_chatroom_reg_send_msg_ack_cb",
         reply(kRoom, golden::kMessageIn, 416), N::RoomSendAck, golden::kMessage},
        {"member muted", "nim_chatroom_reg_receive_notification_cb",
         reply(kRoom, golden::kMuteNotificationIn), N::RoomNotification, golden::kMuteNotification},
        {"room muted", "nim_chatroom_reg_receive_notification_cb",
         reply(kRoom, golden::kRoomMutedIn), N::RoomNotification, golden::kRoomMuted},
        {"entered", "nim_chatroom_reg_enter_cb", reply(kRoom, entered, 200, 5), N::RoomEntered,
         R"({"error_code":200,"info":)" + golden::quoted(golden::kRoomInfo) + R"(,"my_info":)" +
             golden::quoted(golden::kMember) + R"(,"room_id":3000000001,"step":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(roomCtl.fire(c.reg, c.reply));
        EXPECT_EQ(settle(1),
                  std::vector<Notification>{note(c.code, QString::fromStdString(c.payload))});
        // Clearing between cases keeps each settle(1) to that case's own notification.
        clear();
    }
}

// enter returns false, yet room 42 becomes current and its messages pass the filter.
TEST_F(NimChatroomTest, RefusedEnterStillMakesTheRoomCurrent) {
    // The runtime lets no one in without enter data.
    EXPECT_FALSE(room->enter(42, "", "Alice", "", ""));
    EXPECT_EQ(room->currentRoomId(), 42);
    ASSERT_TRUE(roomCtl.event("message", message(42, "still heard")));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomMsgReceived);
}

// The runtime may deliver the room's first events while the enter call still
// runs: by then the room must already be the current one.
TEST_F(NimChatroomTest, TheRoomIsCurrentBeforeTheRuntimeIsAskedIn) {
    // The "during" script makes the runtime raise a message while nim_chatroom_enter is still
    // running. It passes only because the room was made current before the call, and it arrives
    // ahead of RoomEntered.
    Json::Value early;
    early["event"] = "message";
    early["data"] = message(42, "while entering");
    Json::Value script;
    script["during"].append(early);
    roomCtl.script("nim_chatroom_enter", script);
    ASSERT_TRUE(room->enter(42, R"({"account":"alice"})", "Alice", "", ""));
    const auto got = settle(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, N::RoomMsgReceived);
    EXPECT_EQ(parse(got[0].data)["msg_attach"].asString(), "while entering");
    EXPECT_EQ(got[1].code, N::RoomEntered);
}

// Messages, acknowledgements and notifications of the room entered last (or
// naming no room) pass; the rest are dropped. Fired straight at the three
// registrations, each tagged with its room.
TEST_F(NimChatroomTest, OnlyTheCurrentRoomsMessagesAcksAndNotificationsPass) {
    const std::int64_t kBig = 3000000000LL;
    // Equal to 42 in the low 32 bits only.
    const std::int64_t kAlias42 = (std::int64_t(1) << 32) + 42;
    struct Step {
        const char* name;
        std::int64_t enter;  // -1: exit the current room, 0: nothing, else enter that room
        std::vector<std::int64_t> passing;
        std::vector<std::int64_t> dropped;
    };
    // Room 0 passes in every step. Inside kBig, kBig - 2^32 = -1294967296, the value kBig would
    // read as a signed 32-bit number, is dropped.
    const Step steps[] = {
        {"before any enter", 0, {0}, {42, kBig}},
        {"in room 42", 42, {42, 0}, {43, kBig, kAlias42, -42}},
        {"in a room above 32 bits", kBig, {kBig, 0}, {42, kBig - (std::int64_t(1) << 32)}},
        {"in room 42 again", 42, {42, 0}, {kBig}},
        {"after leaving", -1, {0}, {42, kBig}},
    };
    const char* regs[] = {"nim_chatroom_reg_receive_msg_cb", "nim_chatroom_reg_send_msg_ack_cb",
                          "nim_chatroom_reg_receive_notification_cb"};
    const N codes[] = {N::RoomMsgReceived, N::RoomSendAck, N::RoomNotification};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.enter > 0) {
            enterRoom(s.enter, "alice");
        } else if (s.enter < 0) {
            // Leaving emits one RoomExited, which is settled and cleared so it is not counted
            // among the filtered events.
            room->exit(room->currentRoomId());
            settle(1);
            clear();
        }
        std::vector<Notification> expected;
        // Kind 0 covers messages, 1 acknowledgements and 2 notifications, indexing regs and codes
        // alike.
        for (int kind = 0; kind < 3; ++kind) {
            auto text = [kind](std::int64_t roomId) {
                const std::string tag = std::to_string(roomId);
                return kind == 2 ? notificationOf(tag) : message(roomId, tag);
            };
            // Dropped events are fired first and are absent from expected. Had any passed, the
            // count or the order returned by settle would differ.
            for (std::int64_t roomId : s.dropped) {
                ASSERT_TRUE(roomCtl.fire(regs[kind], reply(roomId, compactText(text(roomId)))));
            }
            for (std::int64_t roomId : s.passing) {
                ASSERT_TRUE(roomCtl.fire(regs[kind], reply(roomId, compactText(text(roomId)))));
                // The expectation is the record's text, not compactText, because the facade emits
                // what the record writes.
                expected.push_back(note(codes[kind], recordText(kind == 2, text(roomId))));
            }
        }
        EXPECT_EQ(settle(expected.size()), expected);
        clear();
    }
}

TEST_F(NimChatroomTest, AnotherMembersMessageArrivesAsTheRecordsText) {
    enterRoom(42, "alice");
    ASSERT_TRUE(roomCtl.event("message", message(42, "hello")));
    ASSERT_TRUE(roomCtl.event("message", message(43, "elsewhere")));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomMsgReceived);
    const Json::Value payload = parse(got[0].data);
    EXPECT_EQ(payload["room_id"].asInt64(), 42);
    EXPECT_EQ(payload["from_id"].asString(), "bob");
    EXPECT_EQ(payload["msg_attach"].asString(), "hello");
    // client_msg_id is filled in on the way even though message() sets none.
    EXPECT_FALSE(payload["client_msg_id"].asString().empty());
    nim_chatroom::ChatRoomMessage record;
    record.FromJson(payload);
    EXPECT_EQ(got[0].data, QString::fromStdString(record.ToJsonText()));
}

// exit clears the current room at once, so the later message for 42 is dropped and only RoomExited
// with reason 0 arrives.
TEST_F(NimChatroomTest, LeavingEndsTheFilterAndReportsTheReason) {
    enterRoom(42, "alice");
    room->exit(42);
    EXPECT_EQ(room->currentRoomId(), 0);
    const Json::Value exits = roomCtl.calls("nim_chatroom_exit");
    ASSERT_EQ(exits.size(), 1u);
    // The runtime is asked with the room id and an empty extension.
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(exits[0]), R"([42,""])");
    ASSERT_TRUE(roomCtl.event("message", message(42, "too late")));
    EXPECT_EQ(settle(1), std::vector<Notification>{note(N::RoomExited, R"({"exit_reason":0})")});
}

// Being kicked out reports reason 4 but leaves room 42 current. The exit of room 7 with code 500
// is also emitted, its reason taken from the reply's last argument.
TEST_F(NimChatroomTest, BeingPutOutReportsTheReasonButKeepsTheRoom) {
    enterRoom(42, "alice");
    Json::Value kicked;
    kicked["room_id"] = 42;
    kicked["reason"] = 4;
    ASSERT_TRUE(roomCtl.event("kicked_out", kicked));
    // An exit of another room, and one with a failure code, are passed on alike.
    ASSERT_TRUE(roomCtl.fire("nim_chatroom_reg_exit_cb", reply(7, "", 500, 2)));
    EXPECT_EQ(settle(2), (std::vector<Notification>{note(N::RoomExited, R"({"exit_reason":4})"),
                                                    note(N::RoomExited, R"({"exit_reason":2})")}));
    EXPECT_EQ(room->currentRoomId(), 42);
}

// Link conditions skip the room filter: room 43's passes, and -1 is passed on unchanged.
TEST_F(NimChatroomTest, LinkConditionsOfEveryRoomArePassedOn) {
    enterRoom(42, "alice");
    Json::Value link;
    link["room_id"] = 43;
    link["condition"] = 3;
    ASSERT_TRUE(roomCtl.event("link_condition", link));
    ASSERT_TRUE(roomCtl.fire("nim_chatroom_reg_link_condition_cb", reply(42, "", 200, -1)));
    EXPECT_EQ(settle(2),
              (std::vector<Notification>{note(N::RoomLinkCondition, R"({"condition":3})"),
                                         note(N::RoomLinkCondition, R"({"condition":-1})")}));
}

// A member_enter of room 43 is filtered like the other notifications; room 42's becomes
// notification 312 with one-element target and tarNick arrays.
TEST_F(NimChatroomTest, MemberNotificationsOfTheRoomArePassedOn) {
    enterRoom(42, "alice");
    Json::Value bob;
    bob["room_id"] = 42;
    bob["account_id"] = "bob";
    bob["nick"] = "Bob";
    ASSERT_TRUE(roomCtl.event("member_enter", bob));
    bob["room_id"] = 43;
    ASSERT_TRUE(roomCtl.event("member_enter", bob));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomNotification);
    const Json::Value payload = parse(got[0].data);
    EXPECT_EQ(payload["id"].asInt(), 312);
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(payload["target"]), R"(["bob"])");
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(payload["tarNick"]), R"(["Bob"])");
}

// Room 43 was never entered, so only the three sends to room 42 are acknowledged.
TEST_F(NimChatroomTest, SendsBuildAFreshMessageEachAndTheAckCarriesTheMessageOnly) {
    enterRoom(42, "alice", "Alice");
    room->sendTextMsg(42, R"({"k":1})", "hi ✓");
    room->sendCustomMsg(42, R"({"type":3})");
    room->sendCustomMsgString(42, QStringLiteral("{\"t\":\"贴图\"}"));
    // Not in room 43: the runtime refuses, and the acknowledgement is not for
    // the current room anyway.
    room->sendCustomMsg(43, "{}");

    const Json::Value sent = roomCtl.calls("nim_chatroom_send_msg");
    ASSERT_EQ(sent.size(), 4u);
    struct Expected {
        int type;
        std::string attach;
        std::string ext;
        // The message text around its client id, typed out key by key.
        std::string before;
        std::string after;
    };
    // Every sent text shares this prefix up to the client id, which differs per message and is
    // spliced in below.
    const std::string head =
        R"({"anti_spam_content":"","anti_spam_enable":0,"anti_spam_using_yidun":1,"body":"",)"
        R"("client_msg_id":")";
    const Expected expected[] = {
        {0, "hi ✓", R"({"k":1})", head,
         R"(","ext":"{\"k\":1}","history_save":1,"msg_attach":"hi \u2713","msg_type":0,)"
         R"("resend_flag":0})"},
        {100, R"({"type":3})", "", head,
         R"(","ext":"","history_save":1,"msg_attach":"{\"type\":3}","msg_type":100,)"
         R"("resend_flag":0})"},
        {100, "{\"t\":\"贴图\"}", "", head,
         R"(","ext":"","history_save":1,"msg_attach":"{\"t\":\"\u8d34\u56fe\"}",)"
         R"("msg_type":100,"resend_flag":0})"},
        {100, "{}", "", head,
         R"(","ext":"","history_save":1,"msg_attach":"{}","msg_type":100,"resend_flag":0})"},
    };
    // Four distinct ids show that each send builds its own message.
    std::set<std::string> ids;
    std::vector<std::string> clientIds;
    for (Json::ArrayIndex i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i][0].asInt64(), i == 3 ? 43 : 42);
        EXPECT_EQ(sent[i][2].asString(), "");
        const Json::Value msg = parse(QString::fromStdString(sent[i][1].asString()));
        const std::string clientId = msg["client_msg_id"].asString();
        // A braced UUID is 38 characters: 32 hex digits, 4 dashes and 2 braces.
        EXPECT_EQ(clientId.size(), 38u);
        EXPECT_EQ(clientId.front(), '{');
        EXPECT_EQ(clientId.back(), '}');
        ids.insert(clientId);
        clientIds.push_back(clientId);
        EXPECT_EQ(sent[i][1].asString(), expected[i].before + clientId + expected[i].after);
    }
    EXPECT_EQ(ids.size(), 4u);

    // The acknowledgements arrive in send order, so clientIds[i] pairs each one with its send.
    const auto got = settle(3);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, N::RoomSendAck);
        const Json::Value ack = parse(got[i].data);
        EXPECT_EQ(ack["client_msg_id"].asString(), clientIds[i]);
        EXPECT_EQ(ack["msg_type"].asInt(), expected[i].type);
        EXPECT_EQ(ack["msg_attach"].asString(), expected[i].attach);
        // Sender fields come from the member that entered, alice/Alice, not from the sent text.
        EXPECT_EQ(ack["from_id"].asString(), "alice");
        EXPECT_EQ(ack["from_nick"].asString(), "Alice");
        EXPECT_EQ(ack["room_id"].asInt64(), 42);
        // Only the message is emitted; the acknowledgement's code stays out.
        EXPECT_FALSE(ack.isMember("error_code"));
        nim_chatroom::ChatRoomMessage record;
        record.FromJson(ack);
        EXPECT_EQ(got[i].data, QString::fromStdString(record.ToJsonText()));
    }
}

// cleanup passes only an empty extension and keeps room 42 current. After init re-registers, room
// 42's messages pass again.
TEST_F(NimChatroomTest, CleanupEndsTheRuntimeButKeepsTheRoom) {
    enterRoom(42, "alice");
    room->cleanup();
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(roomCtl.calls("nim_chatroom_cleanup")), R"([[""]])");
    EXPECT_EQ(room->currentRoomId(), 42);
    // Started again, the room's events are heard as before.
    ASSERT_TRUE(room->init());
    ASSERT_TRUE(roomCtl.event("message", message(42, "again")));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, N::RoomMsgReceived);
}

}  // namespace

#include "NimChatroomTest.moc"
