// The message record, its settings and the small talk records: their JSON
// forms and their readers.
#include <gtest/gtest.h>

#include <functional>

#include "sdk/BroadcastMessage.h"
#include "sdk/IMMessage.h"
#include "sdk/JsonText.h"
#include "sdk/RecallMsgNotify.h"
#include "sdk/SendMessageArc.h"

namespace {

// Writes the message in the chosen form and then as a compact text, so tests compare exact keys
// and values; jsoncpp keeps object keys sorted, which fixes their order.
std::string written(const nim::IMMessage& message, bool forSending) {
    Json::Value value;
    message.ToJson(value, forSending);
    return nim::WriteJsonCompact(value);
}

// The settings keys of a message written for sending: everything but the
// message's own keys.
Json::Value settingsOf(const nim::IMMessageOptions& settings) {
    // A default message carrying the given settings is written for sending, and each of the 13
    // message keys is checked present and removed, leaving only the keys that the settings wrote.
    nim::IMMessage message;
    message.settings = settings;
    Json::Value value;
    message.ToJson(value, true);
    for (const char* key :
         {"to_type", "to_accid", "from_id", "time", "msg_type", "msg_body", "msg_attach",
          "client_msg_id", "local_res_path", "talk_id", "res_id", "log_status", "log_sub_status"}) {
        EXPECT_TRUE(value.isMember(key)) << key;
        value.removeMember(key);
    }
    return value;
}

TEST(IMMessage, DefaultMessageForSendingIsExact) {
    // In a default message written for sending, msg_type 1000 and anti_spam_using_yidun 1 are the
    // only values that are not zero or empty.
    EXPECT_EQ(written(nim::IMMessage(), true),
              R"({"anti_spam_using_yidun":1,"client_msg_id":"","from_id":"","local_res_path":"",)"
              R"("log_status":0,"log_sub_status":0,"msg_attach":"","msg_body":"","msg_type":1000,)"
              R"("res_id":"","talk_id":"","time":0,"to_accid":"","to_type":0})");
}

TEST(IMMessage, ReadOnlyKeysOnlyWhenNotForSending) {
    nim::IMMessage message;
    // rescode and feature are set here only to show that neither form writes them.
    message.rescode = 200;
    message.feature = 3;
    message.senderNickname = "nick";
    message.serverId = 5000000000LL;
    message.timetag = -1;
    Json::Value value;
    message.ToJson(value, false);
    EXPECT_EQ(value["from_nick"].asString(), "nick");
    EXPECT_EQ(value["server_msg_id"].asInt64(), 5000000000LL);
    EXPECT_TRUE(value.isMember("from_client_type"));
    EXPECT_TRUE(value.isMember("from_device_id"));
    EXPECT_EQ(value["time"].asInt64(), -1);  // written signed
    EXPECT_FALSE(value.isMember("rescode"));
    EXPECT_FALSE(value.isMember("feature"));

    message.ToJson(value, true);  // the object is made anew
    for (const char* key : {"from_nick", "server_msg_id", "from_client_type", "from_device_id"}) {
        EXPECT_FALSE(value.isMember(key)) << key;
    }
}

// One settings case: its name labels a failure, set changes default settings, and expected is the
// compact text of the settings keys that are left.
struct SettingsCase {
    const char* name;
    std::function<void(nim::IMMessageOptions&)> set;
    const char* expected;  // the settings keys, compact
};

TEST(IMMessageOptions, WritesOnlyWhatIsSet) {
    // Each case starts from default settings, where only anti_spam_using_yidun is written, so
    // every other key in an expected text comes from what the case set.
    const SettingsCase cases[] = {
        {"defaults", [](auto&) {}, R"({"anti_spam_using_yidun":1})"},
        {"resend 0", [](auto& s) { s.resendFlag = 0; },
         R"({"anti_spam_using_yidun":1,"resend_flag":0})"},
        {"leading tri-states as stored",
         [](auto& s) {
             // Each tri-state goes out as its stored 0 or 1 under its own key, for example
             // serverHistorySaved as cloud_history, offlineStored as offline_msg and
             // pushNeedPrefix as push_prefix.
             s.serverHistorySaved = 1;
             s.roaming = 0;
             s.selfSync = 1;
             s.pushEnabled = 0;
             s.pushNeedBadge = 1;
             s.pushNeedPrefix = 0;
             s.routable = 1;
             s.offlineStored = 0;
         },
         R"({"anti_spam_using_yidun":1,"cloud_history":1,"offline_msg":0,"push_enable":0,)"
         R"("push_need_badge":1,"push_prefix":0,"roam_msg":0,"routable_msg":1,"sync_msg":1})"},
        {"force push 2 written 0", [](auto& s) { s.isForcePush = 2; },
         R"({"anti_spam_using_yidun":1,"is_force_push":0})"},
        {"anti-spam 1 written 1", [](auto& s) { s.antiSpamEnabled = 1; },
         R"({"anti_spam_enable":1,"anti_spam_using_yidun":1})"},
        {"server extension as a one-line text", [](auto& s) { s.serverExt["toUid"] = "u\n2"; },
         R"({"anti_spam_using_yidun":1,"server_ext":"{\"toUid\":\"u\\n2\"}"})"},
        {"empty object and array are not written",
         [](auto& s) {
             // An empty object or an empty array counts as unset, so neither server_ext nor
             // push_payload appears.
             s.serverExt = Json::Value(Json::objectValue);
             s.pushPayload = Json::Value(Json::arrayValue);
         },
         R"({"anti_spam_using_yidun":1})"},
        {"push payload as text", [](auto& s) { s.pushPayload.append(1); },
         R"({"anti_spam_using_yidun":1,"push_payload":"[1]"})"},
        {"texts when not empty",
         [](auto& s) {
             // Each of these texts is written under its key only when it is not empty.
             s.pushContent = "p";
             s.localExt = "l";
             s.forcePushContent = "f";
             s.antiSpamContent = "a";
             s.antiSpamBusinessId = "b";
         },
         R"({"anti_spam_business_id":"b","anti_spam_content":"a","anti_spam_using_yidun":1,)"
         R"("force_push_content":"f","local_ext":"l","push_content":"p"})"},
        {"force-push accounts as an array text",
         [](auto& s) {
             // The accounts are written as an array text in list order, b before a, not sorted.
             s.forcePushList = {"b", "a"};
         },
         R"({"anti_spam_using_yidun":1,"force_push_list":"[\"b\",\"a\"]"})"},
        {"trailing tri-states and unread count",
         [](auto& s) {
             // Setting antiSpamUsingYidun to 0 overrides its default of 1, and an unread count of
             // 0 is still written, so 0 counts as a set value for it.
             s.antiSpamUsingYidun = 0;
             s.clientAntiSpamHitting = 1;
             s.teamMsgAck = 0;
             s.teamMsgAckSent = 1;
             s.teamMsgUnreadCount = 0;
         },
         R"({"anti_spam_using_yidun":0,"client_anti_spam_hitting":1,"team_msg_ack":0,)"
         R"("team_msg_ack_sent":1,"team_msg_unread_count":0})"},
    };
    for (const auto& c : cases) {
        nim::IMMessageOptions settings;
        c.set(settings);
        EXPECT_EQ(nim::WriteJsonCompact(settingsOf(settings)), c.expected) << c.name;
    }
}

TEST(IMMessage, WrittenMessageReadsBack) {
    nim::IMMessage message;
    message.sessionType = 1;
    message.receiverAccid = "to";
    message.senderAccid = "from";
    message.timetag = 1577836800700LL;
    message.content = "hello";
    message.type = 100;
    message.attach = R"({"k":"v"})";
    message.clientMsgId = "{id}";
    message.localResPath = "/tmp/x";
    message.localTalkId = "to";
    message.localResId = "{id}";
    message.status = 6;
    message.subStatus = 1;
    message.senderClientType = 4;
    message.senderDeviceId = "dev";
    message.senderNickname = "nick";
    message.serverId = 42;
    message.settings.resendFlag = 0;
    message.settings.isForcePush = 5;
    message.settings.serverExt["a"] = 1;
    message.settings.pushPayload["b"] = "c";
    message.settings.localExt = "local";
    message.settings.forcePushList = {"x", "y"};
    message.settings.teamMsgUnreadCount = 3;

    nim::IMMessage read;
    // Preset to 7 and 8 so the check below can show that reading the plain form leaves both alone.
    read.rescode = 7;
    read.feature = 8;
    ASSERT_TRUE(nim::ReadMessageText(written(message, false), read));
    EXPECT_EQ(read.rescode, 7);  // not part of the plain form
    EXPECT_EQ(read.feature, 8);
    // The force-push 5 went out as 0 and reads back as 0; the rest is unchanged.
    EXPECT_EQ(written(read, false), written(message, false));
    EXPECT_EQ(read.settings.isForcePush, 0);
    EXPECT_EQ(read.settings.serverExt["a"].asInt(), 1);
    EXPECT_EQ(read.settings.forcePushList, (std::list<std::string>{"x", "y"}));
}

TEST(IMMessage, ReadingTakesMissingKeysAsZeroAndTextsAsEmpty) {
    nim::IMMessage message;
    message.content = "old";
    message.settings.resendFlag = 0;
    message.settings.localExt = "old";
    message.settings.antiSpamBusinessId = "kept";
    // The same record is read twice, so each step shows what a read overwrites and what it keeps
    // from before.
    ASSERT_TRUE(nim::ReadMessageText("{}", message));
    EXPECT_EQ(message.type, 0);  // missing, not the default 1000
    EXPECT_EQ(message.content, "");
    EXPECT_EQ(message.settings.resendFlag, 0);               // absent tri-states stay
    EXPECT_EQ(message.settings.localExt, "");                // texts are always read
    EXPECT_EQ(message.settings.antiSpamBusinessId, "kept");  // never read

    ASSERT_TRUE(nim::ReadMessageText(R"({"resend_flag":7,"roam_msg":1,"sync_msg":true})", message));
    EXPECT_EQ(message.settings.resendFlag, 0);  // not 1 reads as 0
    EXPECT_EQ(message.settings.roaming, 1);
    // The boolean true is taken as the tri-state 1.
    EXPECT_EQ(message.settings.selfSync, 1);
}

TEST(IMMessage, ReadersRefuseWhatIsNoObjectAndLeaveTheRecord) {
    // Empty, not JSON, an array, a string and a number: none is an object, so both readers return
    // false and leave content and rescode as they were.
    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "5"}) {
        nim::IMMessage message;
        message.content = "untouched";
        EXPECT_FALSE(nim::ReadMessageText(text, message)) << text;
        EXPECT_FALSE(nim::ReadReceivedMessage(text, message)) << text;
        EXPECT_EQ(message.content, "untouched");
        EXPECT_EQ(message.rescode, 0);
    }
}

// Values of the wrong kind would make jsoncpp throw on the runtime's thread.
TEST(IMMessage, ValuesOfTheWrongKindReadWithoutThrowing) {
    nim::IMMessage message;
    ASSERT_NO_THROW(nim::ReadMessageText(
        R"({"msg_type":"x","time":-5,"to_type":[1],"msg_attach":{"w":1},"to_accid":5,)"
        R"("server_ext":{"a":1},"force_push_list":"[1,{}]","team_msg_unread_count":-2,)"
        R"("local_ext":null,"log_status":2.0})",
        message));
    // A text in msg_type, a negative time and an array in to_type all read as 0; the object
    // attachment is kept as its compact text, and the number account is read as the text 5.
    EXPECT_EQ(message.type, 0);
    EXPECT_EQ(message.timetag, 0);
    EXPECT_EQ(message.sessionType, 0);
    EXPECT_EQ(message.attach, R"({"w":1})");
    EXPECT_EQ(message.receiverAccid, "5");
    EXPECT_EQ(message.settings.serverExt["a"].asInt(), 1);
    // Array elements that are not texts turn into their compact JSON texts, a negative unread
    // count reads as 0, and log_status 2.0 reads as 2.
    EXPECT_EQ(message.settings.forcePushList, (std::list<std::string>{"1", "{}"}));
    EXPECT_EQ(message.settings.teamMsgUnreadCount, 0);
    EXPECT_EQ(message.status, 2);

    nim::IMMessage envelope;
    ASSERT_NO_THROW(nim::ReadReceivedMessage(R"({"rescode":"x","content":5})", envelope));
    // A text rescode reads as 0, and type 0 in place of the default 1000 shows the message keys
    // were still read, as missing, instead of left alone.
    EXPECT_EQ(envelope.rescode, 0);
    EXPECT_EQ(envelope.type, 0);
}

TEST(IMMessage, ReceivedEnvelope) {
    nim::IMMessage bare;
    ASSERT_TRUE(nim::ReadReceivedMessage(
        R"({"rescode":500,"feature":2,"msg_body":"hi","msg_type":0})", bare));
    // With no content key, the top level is read as the message itself, and rescode becomes 200
    // and feature 0 whatever the text says.
    EXPECT_EQ(bare.rescode, 200);
    EXPECT_EQ(bare.feature, 0);
    EXPECT_EQ(bare.content, "hi");

    nim::IMMessage wrapped;
    ASSERT_TRUE(nim::ReadReceivedMessage(
        R"({"rescode":414,"feature":1,"msg_body":"outer","content":{"msg_body":"inner",)"
        R"("from_id":"a","msg_type":0,"server_ext":"{\"uid\":\"7\"}"}})",
        wrapped));
    // With a content object, rescode and feature come from the envelope and the message keys from
    // content, so the outer msg_body is ignored and the server_ext text is parsed into a value.
    EXPECT_EQ(wrapped.rescode, 414);
    EXPECT_EQ(wrapped.feature, 1);
    EXPECT_EQ(wrapped.content, "inner");
    EXPECT_EQ(wrapped.senderAccid, "a");
    EXPECT_EQ(wrapped.settings.serverExt["uid"].asString(), "7");

    // The value form leaves the record alone for what is no object.
    nim::IMMessage untouched;
    // The overload that takes a Json::Value leaves a number untouched, so type keeps its default
    // 1000.
    nim::ReadReceivedMessage(Json::Value(3), untouched);
    EXPECT_EQ(untouched.type, 1000);
    EXPECT_EQ(untouched.rescode, 0);
}

TEST(SendMessageArc, ReadsTheAcknowledgement) {
    nim::SendMessageArc ack;
    EXPECT_EQ(ack.rescode, 0);
    EXPECT_EQ(ack.msgTimetag, 0);
    ASSERT_TRUE(nim::ReadSendAck(
        R"({"rescode":200,"msg_id":"{id}","talk_id":"bob","msg_timetag":1577836800700})", ack));
    EXPECT_EQ(ack.rescode, 200);
    EXPECT_EQ(ack.msgId, "{id}");
    EXPECT_EQ(ack.talkId, "bob");
    EXPECT_EQ(ack.msgTimetag, 1577836800700LL);

    // One text is no object and the other does not parse; both are refused, and msgId keeps what
    // the earlier read stored.
    EXPECT_FALSE(nim::ReadSendAck("[]", ack));
    EXPECT_FALSE(nim::ReadSendAck("{", ack));
    EXPECT_EQ(ack.msgId, "{id}");
}

TEST(RecallMsgNotify, ReadsEachElementIntoAFreshRecord) {
    std::list<nim::RecallMsgNotify> list;
    // Three elements, the last being the number 7, each read into its own fresh record appended to
    // the list.
    ASSERT_TRUE(nim::ReadRecallList(
        R"([{"from_id":"a","to_id":"b","msg_id":"m1","notify":"n","from_nick":"A",)"
        R"("operator_id":"a","to_type":0,"time":12,"feature":3,"msg_exist":false,"msg_time":9},)"
        R"({"msg_id":"m2"},7])",
        list));
    ASSERT_EQ(list.size(), 3u);
    const auto& first = list.front();
    EXPECT_EQ(first.fromId, "a");
    EXPECT_EQ(first.toId, "b");
    EXPECT_EQ(first.msgId, "m1");
    EXPECT_EQ(first.notify, "n");
    EXPECT_EQ(first.fromNick, "A");
    EXPECT_EQ(first.operatorId, "a");
    EXPECT_EQ(first.notifyTimetag, 12);
    EXPECT_EQ(first.notifyFeature, 3);
    EXPECT_FALSE(first.msgExist);
    EXPECT_EQ(first.msgTime, 9);
    const auto& second = *std::next(list.begin());
    EXPECT_EQ(second.msgId, "m2");
    EXPECT_TRUE(second.msgExist);  // absent keeps its default
    EXPECT_EQ(second.fromId, "");
    EXPECT_EQ(list.back().msgId, "");  // an element that is no object: a fresh record

    // A top-level object and an empty text are both refused, and the list stays at the three
    // records it held.
    EXPECT_FALSE(nim::ReadRecallList(R"({"msg_id":"m"})", list));
    EXPECT_FALSE(nim::ReadRecallList("", list));
    EXPECT_EQ(list.size(), 3u);
}

TEST(BroadcastMessage, ReadsOneAndMany) {
    nim::BroadcastMessage one;
    ASSERT_TRUE(nim::ReadBroadcastMessage(
        R"({"body":"b","from_accid":"sys","id":9007199254740993,"time":5})", one));
    EXPECT_EQ(one.body, "b");
    EXPECT_EQ(one.fromAccid, "sys");
    // 9007199254740993 is 2 to the power 53 plus 1, which a double cannot hold exactly, so
    // matching it shows the id is read as a 64-bit integer.
    EXPECT_EQ(one.id, 9007199254740993LL);
    EXPECT_EQ(one.time, 5);
    EXPECT_FALSE(nim::ReadBroadcastMessage("[]", one));

    std::list<nim::BroadcastMessage> many;
    // Each element of the array becomes one record, kept in array order.
    ASSERT_TRUE(nim::ReadBroadcastList(R"([{"body":"1"},{"body":"2"}])", many));
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many.front().body, "1");
    EXPECT_EQ(many.back().body, "2");
    // A single object is not a list, so it is refused and the two records already read stay.
    EXPECT_FALSE(nim::ReadBroadcastList(R"({"body":"1"})", many));
    EXPECT_EQ(many.size(), 2u);
}

}  // namespace
