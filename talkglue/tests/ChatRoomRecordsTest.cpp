// The chat-room records and their JSON forms.
#include <gtest/gtest.h>

#include "ChatRoomGolden.h"
#include "chatroom/ChatRoom.h"
#include "chatroom/ChatRoomJson.h"
#include "chatroom/ChatRoomParse.h"

namespace {

using namespace nim_chatroom;

// Parses text as JSON through the library's ParseJsonValue. A text that does not parse fails the
// current test and prints the text, but the test goes on with the value as returned.
Json::Value parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseJsonValue(text, value)) << text;
    return value;
}

// jsoncpp keeps object members in sorted order, so the names come back sorted. Comparisons against
// a vector therefore depend on that order.
std::vector<std::string> keysOf(const std::string& text) {
    return parse(text).getMemberNames();
}

// A record read from value and written back by its writer.
template <class Record>
std::string written(const Json::Value& value) {
    // Default-constructed, so any member that FromJson leaves alone keeps its default in the text
    // written back.
    Record record;
    record.FromJson(value);
    return record.ToJson();
}
// Same as written but through ToJsonText, the writer used for messages and notifications.
template <class Record>
std::string writtenText(const Json::Value& value) {
    Record record;
    record.FromJson(value);
    return record.ToJsonText();
}

// Each record read from the runtime's text and written back, against texts
// typed out key by key: a key misspelt, left out or of the wrong kind on either
// side changes the text.
TEST(ChatRoomRecords, EveryRecordReadsAndWritesTheTypedKeys) {
    // Each case pairs an input text with the text expected back. They differ where the written
    // form has other keys than the runtime's, as for the bare member, the message and the
    // notifications.
    struct Case {
        const char* name;
        std::string in;
        std::string (*readAndWrite)(const Json::Value&);
        std::string out;
    };
    const Case cases[] = {
        {"room", golden::kRoomInfo, &written<ChatRoomInfo>, golden::kRoomInfo},
        {"member", golden::kMember, &written<ChatRoomMemberInfo>, golden::kMember},
        {"member named only", golden::kBareMember, &written<ChatRoomMemberInfo>,
         golden::kBareMemberWritten},
        {"message", golden::kMessageIn, &writtenText<ChatRoomMessage>, golden::kMessage},
        {"member muted", golden::kMuteNotificationIn, &writtenText<ChatRoomNotification>,
         golden::kMuteNotification},
        {"room muted", golden::kRoomMutedIn, &writtenText<ChatRoomNotification>,
         golden::kRoomMuted},
    };
    // SCOPED_TRACE tags any failure inside the loop with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.readAndWrite(parse(c.in)), c.out);
    }

    // The members that are read but never written back.
    ChatRoomMessage message;
    // ToJsonText leaves high_priority_flag out, so the read value can only be checked on the
    // record itself.
    message.FromJson(parse(golden::kMessageIn));
    EXPECT_EQ(message.options.high_priority_flag, 1);
    // A remaining mute time below zero stays below zero.
    ChatRoomMemberInfo member;
    member.FromJson(parse(golden::kMember));
    EXPECT_EQ(member.temp_mute_rest_duration, -30);
}

// The default queuelevel is 1, but FromJson assigns every member. A key that is absent therefore
// resets it to 0 rather than leaving the default. The id 3000000000 does not fit in 32 bits, so it
// checks that ids are read and written as 64-bit. ToJson writes all ten keys in sorted order, with
// empty strings and zeros for what was absent.
TEST(ChatRoomRecords, RoomInfoReadsAbsentMembersAsZeroAndWritesAllTen) {
    ChatRoomInfo info;
    EXPECT_EQ(info.queuelevel, 1);
    info.FromJson(parse(R"({"id":3000000000,"name":"n","online_count":5})"));
    EXPECT_EQ(info.id, 3000000000LL);
    EXPECT_EQ(info.name, "n");
    EXPECT_EQ(info.online_count, 5);
    EXPECT_EQ(info.queuelevel, 0);  // absent reads as 0, not the default
    EXPECT_EQ(info.ToJson(),
              R"({"announcement":"","broadcast_url":"","creator_id":"","ext":"","id":3000000000,)"
              R"("mute_all":0,"name":"n","online_count":5,"queuelevel":0,"valid_flag":0})");
}

// Unlike the room, a member assigns only the keys present. Type stays -2 and guest_flag stays 1
// here. A flag is true only when its value is exactly 1 or JSON true, so "valid":2 reads false.
// The writer emits all 16 keys, with the flags as integers 0 or 1 rather than booleans.
TEST(ChatRoomRecords, MemberReadsOnlyWhatIsPresentAndWritesFlagsAsIntegers) {
    ChatRoomMemberInfo member;
    member.FromJson(parse(R"({"account_id":"bob","is_muted":1,"valid":2,"temp_mute":true})"));
    EXPECT_EQ(member.account_id, "bob");
    EXPECT_EQ(member.type, -2);
    EXPECT_EQ(member.guest_flag, 1);
    EXPECT_TRUE(member.is_muted);
    EXPECT_FALSE(member.valid);     // only exactly 1 is true
    EXPECT_TRUE(member.temp_mute);  // a JSON true reads as 1
    const Json::Value written = parse(member.ToJson());
    EXPECT_EQ(written.size(), 16u);
    EXPECT_TRUE(written["is_muted"].isInt());
    EXPECT_EQ(written["is_muted"].asInt(), 1);
    EXPECT_TRUE(written["is_blacklist"].isInt());
    EXPECT_EQ(written["is_blacklist"].asInt(), 0);
    EXPECT_EQ(written["type"].asInt(), -2);
}

// room_id defaults to -1, but an absent "room_id" is read as 0. history_save keeps its default
// true although the input has 0, and anti_spam_enable set beforehand survives because its key is
// absent.
TEST(ChatRoomRecords, MessageWithoutRoomIdReadsRoomZero) {
    ChatRoomMessage message;
    EXPECT_EQ(message.room_id, -1);
    message.options.anti_spam_enable = true;
    message.FromJson(parse(R"({"body":"b","msg_type":100,"high_priority_flag":1,)"
                           R"("history_save":0,"resend_flag":1})"));
    EXPECT_EQ(message.room_id, 0);
    EXPECT_EQ(message.body, "b");
    EXPECT_EQ(message.msg_type, 100);
    EXPECT_TRUE(message.options.resend_flag);
    EXPECT_EQ(message.options.high_priority_flag, 1);
    EXPECT_TRUE(message.options.history_save);      // not read
    EXPECT_TRUE(message.options.anti_spam_enable);  // read only when present
}

// By default the text has 19 keys, never high_priority_flag. anti_spam_business_id appears only
// once it is non-empty. The default room_id -1 is written as is, and history_save is written as
// the integer 1.
TEST(ChatRoomRecords, MessageTextHasNoPriorityAndBusinessIdOnlyWhenSet) {
    ChatRoomMessage message;
    message.options.high_priority_flag = 1;
    std::string text = message.ToJsonText();
    EXPECT_EQ(text.find("high_priority_flag"), std::string::npos);
    EXPECT_EQ(text.find("anti_spam_business_id"), std::string::npos);
    EXPECT_EQ(keysOf(text).size(), 19u);
    EXPECT_EQ(parse(text)["room_id"].asInt64(), -1);
    EXPECT_EQ(parse(text)["history_save"], Json::Value(1));

    message.options.anti_spam_business_id = "biz";
    text = message.ToJsonText();
    EXPECT_EQ(parse(text)["anti_spam_business_id"].asString(), "biz");
    EXPECT_EQ(text.find("high_priority_flag"), std::string::npos);
}

// Which data members a notification reads depends on its id. 301 reads "muted" and "tempMuted"
// (true only when exactly 1) and takes its duration from "muteTtl". 314 and 315 take
// "muteDuration" and ignore "muted" and "muteTtl"; for example, the 315 case with muteTtl 5 still
// yields 600. 317 and 320 read only "queueChange". 312 reads none of these, so it keeps 0, false
// and "".
TEST(ChatRoomRecords, NotificationReadsTheMembersOfItsType) {
    struct Case {
        const char* text;
        std::int64_t muteDuration;
        bool muted;
        bool tempMuted;
        const char* queueChange;
    };
    const Case cases[] = {
        // 301 without "muted" keeps false; its duration comes from "muteTtl".
        {R"({"id":301,"data":{"muteTtl":60,"muteDuration":5}})", 60, false, false, ""},
        {R"({"id":301,"data":{"muted":1,"tempMuted":1,"muteTtl":-1}})", -1, true, true, ""},
        {R"({"id":301,"data":{"muted":2}})", 0, false, false, ""},
        {R"({"id":314,"data":{"muteDuration":30,"muted":1}})", 30, false, false, ""},
        {R"({"id":315,"data":{"muteDuration":0}})", 0, false, false, ""},
        {R"({"id":315,"data":{"muteDuration":600,"muteTtl":5}})", 600, false, false, ""},
        {R"({"id":317,"data":{"queueChange":"q","muteDuration":9}})", 0, false, false, "q"},
        {R"({"id":320,"data":{"queueChange":"all"}})", 0, false, false, "all"},
        {R"({"id":312,"data":{"muteDuration":9,"queueChange":"q","muted":1}})", 0, false, false,
         ""},
    };
    for (const auto& c : cases) {
        ChatRoomNotification n;
        n.FromJson(parse(c.text));
        EXPECT_EQ(n.muteDuration, c.muteDuration) << c.text;
        EXPECT_EQ(n.muted, c.muted) << c.text;
        EXPECT_EQ(n.tempMuted, c.tempMuted) << c.text;
        EXPECT_EQ(n.queueChange, c.queueChange) << c.text;
    }
}

// A "target" that is not a list reads as empty, and empty lists are left out of the text. Keys
// come out sorted, and muted and tempMuted are written as booleans, not as the integers members
// use.
TEST(ChatRoomRecords, NotificationTextLeavesOutEmptyLists) {
    ChatRoomNotification n;
    n.FromJson(parse(R"({"id":312,"data":{"operator":"a","opeNick":"A","ext":"e",)"
                     R"("tarNick":[],"target":"not a list"}})"));
    EXPECT_EQ(n.operator_, "a");
    EXPECT_EQ(n.ToJsonText(), R"({"ext":"e","id":312,"muteDuration":0,"muted":false,"opeNick":"A",)"
                              R"("operator":"a","queueChange":"","tempMuted":false})");
    // With both lists non-empty, each is written as a JSON array in the order read.
    n.FromJson(parse(R"({"id":312,"data":{"tarNick":["X","Y"],"target":["x","y"]}})"));
    EXPECT_EQ(n.target, (std::list<std::string>{"x", "y"}));
    const Json::Value written = parse(n.ToJsonText());
    EXPECT_EQ(WriteJsonCompact(written["tarNick"]), R"(["X","Y"])");
    EXPECT_EQ(WriteJsonCompact(written["target"]), R"(["x","y"])");
}

// An enter info with nothing set writes an empty string, not "{}". Set stores string values, so
// "null" stays a string. The anonymous address list is written as JSON text nested inside a
// string. An empty list becomes the string "null", as StringListToJsonText gives. Booleans differ
// by record: random_id is written as 1, while reverse and opt are written as JSON booleans.
// msgtypes is omitted while empty, and start 5000000000 checks 64-bit output.
TEST(ChatRoomRecords, ParameterTexts) {
    EXPECT_EQ(ChatRoomEnterInfo().ToJsonText(), "");
    ChatRoomEnterInfo enter;
    enter.Set("nick", "N");
    enter.Set("ext", "null");
    EXPECT_EQ(enter.ToJsonText(), R"({"ext":"null","nick":"N"})");

    ChatRoomAnonymousEnterInfo anonymous;
    anonymous.address = {"a:1", "b:2"};
    anonymous.app_key = "key";
    anonymous.random_id = true;
    EXPECT_EQ(anonymous.ToJsonText(),
              R"({"address":"[\"a:1\",\"b:2\"]","app_data_path":"","app_key":"key",)"
              R"("log_level":0,"random_id":1})");
    EXPECT_EQ(parse(ChatRoomAnonymousEnterInfo().ToJsonText())["address"].asString(), "null");

    ChatRoomMembersQuery members;
    members.type = 1;
    members.limit = 200;
    EXPECT_EQ(members.ToJsonText(), R"({"limit":200,"offset":0,"type":1})");

    ChatRoomHistoryQuery history;
    history.start = 5000000000LL;
    history.limit = 10;
    EXPECT_EQ(history.ToJsonText(), R"({"limit":10,"reverse":false,"start":5000000000})");
    history.msgtypes = {0, 100};
    history.reverse = true;
    EXPECT_EQ(history.ToJsonText(),
              R"({"limit":10,"msgtypes":[0,100],"reverse":true,"start":5000000000})");

    ChatRoomMemberAttributeUpdate update;
    update.account_id = "bob";
    update.attribute = 2;
    update.opt = true;
    EXPECT_EQ(update.ToJsonText(),
              R"({"account_id":"bob","attribute":2,"notify_ext":"","opt":true})");
}

// The third argument lands in msg_attach while body stays empty. The text holds exactly these ten
// keys, with anti_spam_using_yidun set to 1 and history_save set to 1.
TEST(ChatRoomRecords, CreateRoomMessageKeys) {
    const std::string text = ChatRoom::CreateRoomMessage(0, "id1", "hi", "", {});
    EXPECT_EQ(keysOf(text),
              (std::vector<std::string>{"anti_spam_content", "anti_spam_enable",
                                        "anti_spam_using_yidun", "body", "client_msg_id", "ext",
                                        "history_save", "msg_attach", "msg_type", "resend_flag"}));
    EXPECT_EQ(text,
              R"({"anti_spam_content":"","anti_spam_enable":0,"anti_spam_using_yidun":1,"body":"",)"
              R"("client_msg_id":"id1","ext":"","history_save":1,"msg_attach":"hi","msg_type":0,)"
              R"("resend_flag":0})");
}

// The output starts as "stale" to show each call overwrites it. An empty list or map gives "null"
// and still returns true. A list keeps its given order, while a map becomes an array of key/value
// objects in key order.
TEST(ChatRoomJson, StringListsAndMaps) {
    std::string text = "stale";
    EXPECT_TRUE(StringListToJsonText({}, text));
    EXPECT_EQ(text, "null");
    EXPECT_TRUE(StringMapToJsonText({}, text));
    EXPECT_EQ(text, "null");
    EXPECT_TRUE(StringListToJsonText({"b", "a"}, text));
    EXPECT_EQ(text, R"(["b","a"])");
    EXPECT_TRUE(StringMapToJsonText({{"b", "2"}, {"a", "1"}}, text));
    EXPECT_EQ(text, R"([{"key":"a","value":"1"},{"key":"b","value":"2"}])");

    std::list<std::string> list{"keep"};
    // Text that is not an array, or does not parse, returns false and leaves the list untouched. A
    // good array is appended after the existing items. Non-string elements are converted: a number
    // to its text, null to "", an object to compact JSON.
    EXPECT_FALSE(JsonArrayTextToStringList("{}", list));
    EXPECT_FALSE(JsonArrayTextToStringList("[", list));
    EXPECT_EQ(list, std::list<std::string>{"keep"});
    EXPECT_TRUE(JsonArrayTextToStringList(R"(["a",1,null,{"k":1}])", list));
    EXPECT_EQ(list, (std::list<std::string>{"keep", "a", "1", "", R"({"k":1})"}));
    // Empty or unparsable text gives a null value instead of failing.
    EXPECT_TRUE(ParseJsonText("").isNull());
    EXPECT_TRUE(ParseJsonText("no").isNull());
}

// On empty or non-object text, the parse fails and both records keep their defaults. On success,
// only the present keys are read, so guest_flag stays 1.
TEST(ChatRoomParse, EnterResult) {
    ChatRoomInfo info;
    ChatRoomMemberInfo me;
    EXPECT_FALSE(ParseChatRoomEnterResult("", info, me));
    EXPECT_FALSE(ParseChatRoomEnterResult("[1]", info, me));
    EXPECT_EQ(info.queuelevel, 1);
    EXPECT_EQ(me.type, -2);
    EXPECT_TRUE(ParseChatRoomEnterResult(
        R"({"room_info":{"id":42,"queuelevel":2},"my_info":{"account_id":"me","type":1}})", info,
        me));
    EXPECT_EQ(info.id, 42);
    EXPECT_EQ(info.queuelevel, 2);
    EXPECT_EQ(me.account_id, "me");
    EXPECT_EQ(me.type, 1);
    EXPECT_EQ(me.guest_flag, 1);
}

// A member list must be a JSON array, and an empty array succeeds with nothing added. Elements
// that are not objects, such as the 7, are skipped.
TEST(ChatRoomParse, Lists) {
    std::list<ChatRoomMemberInfo> members;
    EXPECT_FALSE(ParseMemberList(R"({"account_id":"a"})", members));
    EXPECT_TRUE(ParseMemberList("[]", members));
    EXPECT_TRUE(members.empty());
    EXPECT_TRUE(ParseMemberList(R"([{"account_id":"a"},7,{"account_id":"b","type":3}])", members));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members.front().type, -2);
    EXPECT_EQ(members.back().account_id, "b");

    std::list<ChatRoomMessage> messages;
    EXPECT_FALSE(ParseMessageList("garbage", messages));
    EXPECT_TRUE(ParseMessageList(R"([{"body":"1"},{"body":"2","room_id":9}])", messages));
    ASSERT_EQ(messages.size(), 2u);
    // A message without "room_id" reads 0, as in MessageWithoutRoomIdReadsRoomZero.
    EXPECT_EQ(messages.front().room_id, 0);
    EXPECT_EQ(messages.back().room_id, 9);

    std::list<RobotInfo> robots;
    EXPECT_FALSE(ParseRobotList("{}", robots));
    // Only array elements that are strings holding a JSON object become robots. Of these five, the
    // plain object, the unparsable string, the string holding an array and the number are all
    // skipped, leaving one robot.
    EXPECT_TRUE(ParseRobotList(
        R"(["{\"accid\":\"r1\",\"create_timetag\":5}",{"accid":"r2"},"not json","[1]",3])",
        robots));
    ASSERT_EQ(robots.size(), 1u);
    EXPECT_EQ(robots.front().json["accid"].asString(), "r1");
    EXPECT_EQ(robots.front().json["create_timetag"].asUInt64(), 5u);
    EXPECT_EQ(robots.front().json["name"].asString(), "");

    RobotInfo robot;
    // On empty text the parse fails and json stays null. On success json is filled out to all
    // seven keys, with absent ones as "" or 0. update_timetag 3000000000 is kept as a 64-bit
    // value.
    EXPECT_FALSE(ParseRobotInfo("", robot));
    EXPECT_TRUE(robot.json.isNull());
    EXPECT_TRUE(ParseRobotInfo(R"({"accid":"a","update_timetag":3000000000})", robot));
    EXPECT_EQ(WriteJsonCompact(robot.json),
              R"({"accid":"a","create_timetag":0,"icon":"","intro":"","name":"",)"
              R"("rid":"","update_timetag":3000000000})");
}

// The runtime's texts are read on its threads, where a throw would end the
// process: members of the wrong kind or range read as nothing.
TEST(ChatRoomRecords, MembersOfTheWrongKindNeverThrow) {
    // Each text is parsed once and fed to all four readers and the notification writer. Top-level
    // arrays, strings and numbers are included, as well as objects with members of the wrong kind.
    const char* hostile[] = {
        R"({"room_id":-5,"id":"x","nick":{},"type":"t","valid_flag":-1,"online_count":1e20,)"
        R"("is_muted":[1],"enter_timetag":"now","msg_type":-3,"time":-1,"body":[],)"
        R"("data":"text","name":true})",
        R"({"data":{"tarNick":[{},1,null],"target":{},"muteTtl":"x","muted":"1"},"id":301})",
        R"({"data":{"queueChange":{"a":1}},"id":317})",
        R"({"id":-1,"data":[]})",
        "[1,2]",
        "\"text\"",
        "12",
    };
    for (const char* text : hostile) {
        const Json::Value value = ParseJsonText(text);
        EXPECT_NO_THROW({
            ChatRoomInfo info;
            info.FromJson(value);
            ChatRoomMemberInfo member;
            member.FromJson(value);
            ChatRoomMessage message;
            message.FromJson(value);
            ChatRoomNotification notification;
            notification.FromJson(value);
            notification.ToJsonText();
        }) << text;
    }
    // Wrong kinds and ranges fall back to empty values. room_id -5 reads 0, the string type reads
    // 0, and the object nick reads "".
    ChatRoomMemberInfo member;
    member.FromJson(ParseJsonText(hostile[0]));
    EXPECT_EQ(member.room_id, 0);
    EXPECT_EQ(member.type, 0);
    EXPECT_EQ(member.nick, "");
    ChatRoomNotification n;
    n.FromJson(ParseJsonText(hostile[1]));
    // List elements convert as in JsonArrayTextToStringList. The string "1" is not a true "muted".
    EXPECT_EQ(n.tarNick, (std::list<std::string>{"{}", "1", ""}));
    EXPECT_FALSE(n.muted);
    ChatRoomInfo info;
    info.FromJson(ParseJsonText(hostile[0]));
    // Unlike the object nick, a boolean name is converted to its text "true" rather than dropped.
    EXPECT_EQ(info.name, "true");
}

}  // namespace
