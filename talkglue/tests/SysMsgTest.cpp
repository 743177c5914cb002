// The system-message family against the real stand-in runtime, and the JSON
// forms of its records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "RuntimeFixture.h"
#include "sdk/JsonText.h"
#include "sdk/SysMsg.h"

namespace {

using nim::SysMessage;
using nim::SysMessageSetting;
using nim::SysMsg;

// jsoncpp stores object members in a sorted map, so the names come back in alphabetical order, as
// the expected lists are written.
std::vector<std::string> keysOf(const std::string& text) {
    return nim::ParseJsonText(text).getMemberNames();
}

// The system-message and ack callbacks capture Inboxes by reference, so they are unregistered
// before the base teardown.
class SysMsgTest : public RuntimeFixture {
protected:
    void TearDown() override {
        SysMsg::UnregisterSysmsgCb();
        RuntimeFixture::TearDown();
    }
};

// A limit of 0 or a negative limit returns false without calling the runtime or the callback.
TEST_F(SysMsgTest, QueryMsgRefusesALimitBelowOne) {
    Inbox<int> inbox(ctl);
    auto onQuery = [&](int count, int, const std::list<SysMessage>&) { inbox.push(count); };
    EXPECT_FALSE(SysMsg::QueryMsg(0, 0, onQuery));
    EXPECT_FALSE(SysMsg::QueryMsg(-3, 0, onQuery));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_sysmsg_query_msg_async"), 0);
    EXPECT_EQ(inbox.size(), 0u);

    // 0x123456789A is 78187493530, beyond 32 bits, so the journal shows the time passed whole. The
    // journal lists limit, time and ext, then two true flags.
    EXPECT_TRUE(SysMsg::QueryMsg(1, 0x123456789ALL, onQuery, "ext"));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(ctl.calls("nim_sysmsg_query_msg_async")[0],
              nim::ParseJsonText(R"([1,78187493530,"ext",true,true])"));
}

// A default setting writes no key at all. A default message writes exactly these nine keys.
TEST(SysMessageJson, DefaultOptionsWriteNoKey) {
    Json::Value out(Json::objectValue);
    SysMessageSetting().ToJson(out);
    EXPECT_EQ(nim::WriteJsonCompact(out), "{}");
    EXPECT_EQ(keysOf(SysMessage().ToJsonText()),
              (std::vector<std::string>{"attach", "client_msg_id", "from_account", "log_status",
                                        "msg", "msg_id", "msg_time", "msg_type", "to_account"}));
}

// A time of 0 or a negative time such as -5 leaves msg_time out, and a positive time writes it.
// The first case also shows the whole compact text, with its keys sorted.
TEST(SysMessageJson, CustomNotificationHasATimeOnlyWhenOneIsGiven) {
    EXPECT_EQ(SysMsg::CreateCustomNotificationMsg("bob", 100, "{c}", "hi", SysMessageSetting(), 0),
              R"({"attach":"hi","client_msg_id":"{c}","msg_type":100,"to_account":"bob"})");
    EXPECT_EQ(keysOf(SysMsg::CreateCustomNotificationMsg("bob", 100, "{c}", "hi",
                                                         SysMessageSetting(), -5)),
              (std::vector<std::string>{"attach", "client_msg_id", "msg_type", "to_account"}));
    const Json::Value timed = nim::ParseJsonText(SysMsg::CreateCustomNotificationMsg(
        "bob", 100, "{c}", "hi", SysMessageSetting(), 1577836800123LL));
    EXPECT_EQ(timed["msg_time"].asInt64(), 1577836800123LL);
}

// pushEnable 0 is written and read back as 0, so 0 is a value the writer keeps, not the unset
// mark.
TEST(SysMessageJson, OptionsAreWrittenAndReadBack) {
    SysMessageSetting setting;
    setting.pushEnable = 0;
    setting.pushNeedBadge = 1;
    setting.customSaveFlag = 1;
    setting.antiSpamEnable = 7;  // anything but 1 is written as 0
    setting.pushPayload["sound"] = "ding";
    setting.customApnsText = "apns";
    SysMessage message;
    message.setting = setting;
    message.senderAccid = "amy";
    // 9007199254740993 is 2^53 + 1, which no double can hold, so an exact round trip shows the
    // time is kept as an integer.
    message.timetag = 9007199254740993LL;
    const std::string text = message.ToJsonText();
    const Json::Value written = nim::ParseJsonText(text);
    // The payload object is written as JSON text inside a string. Unset prefix and anti-spam
    // content write no key.
    EXPECT_EQ(written["push_payload"].asString(), R"({"sound":"ding"})");
    EXPECT_EQ(written["anti_spam_enable"].asInt(), 0);
    EXPECT_FALSE(written.isMember("push_prefix"));
    EXPECT_FALSE(written.isMember("anti_spam_content"));

    // Read back as the runtime hands an incoming message over.
    Json::Value incoming;
    // Reading back, the record goes under content, while rescode, feature and unread_count sit at
    // the top level; unread_count lands in totalUnreadCount.
    incoming["rescode"] = 200;
    incoming["feature"] = 2;
    incoming["unread_count"] = 4;
    incoming["content"] = written;
    SysMessage read;
    ASSERT_TRUE(nim::ParseSysMessage(nim::WriteJsonCompact(incoming), read));
    EXPECT_EQ(read.rescode, 200);
    EXPECT_EQ(read.feature, 2);
    EXPECT_EQ(read.totalUnreadCount, 4);
    EXPECT_EQ(read.senderAccid, "amy");
    EXPECT_EQ(read.timetag, 9007199254740993LL);
    EXPECT_EQ(read.setting.pushEnable, 0);
    EXPECT_EQ(read.setting.pushNeedBadge, 1);
    // With push_prefix absent, the read value is -1.
    EXPECT_EQ(read.setting.pushPrefix, -1);
    EXPECT_EQ(read.setting.customSaveFlag, 1);
    EXPECT_EQ(read.setting.antiSpamEnable, 0);
    EXPECT_EQ(read.setting.pushPayload["sound"].asString(), "ding");
    EXPECT_EQ(read.setting.customApnsText, "apns");
}

// Three texts that do not read as an object reach no callback; only the fourth is delivered.
TEST_F(SysMsgTest, IncomingMessagesReachTheUserOnlyWhenTheirTextReads) {
    Inbox<SysMessage> inbox(ctl);
    SysMsg::RegSysmsgCb([&](const SysMessage& m) { inbox.push(m); });
    for (const Json::Value& text : {Json::Value("not json"), Json::Value(), Json::Value("[1]")}) {
        ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb", reply(text)));
    }
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb",
                         reply(R"({"rescode":200,"unread_count":1,)"
                               R"("content":{"from_account":"amy","msg_type":5,"msg_id":"x"}})")));
    ASSERT_TRUE(inbox.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox.items()[0].senderAccid, "amy");
    EXPECT_EQ(inbox.items()[0].type, 5);
    EXPECT_EQ(inbox.items()[0].id, 0);  // not a number
    EXPECT_TRUE(inbox.allOnRuntimeThread());

    // An ack text that does not parse is dropped as well.
    Inbox<nim::SendMessageArc> acks(ctl);
    SysMsg::RegCustomNotificationAckCb([&](const nim::SendMessageArc& a) { acks.push(a); });
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_custom_notification_ack_cb", reply("garbage")));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(acks.size(), 0u);

    // Unregistered: both holders are empty.
    SysMsg::UnregisterSysmsgCb();
    // After unregistering, neither the message callback nor the ack callback is called, even for
    // readable texts.
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb", reply(R"({"content":{}})")));
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_custom_notification_ack_cb", reply(R"({"rescode":200})")));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(inbox.size(), 1u);
    EXPECT_EQ(acks.size(), 0u);
}

// Sending to "echo" with customSaveFlag 1 is expected to bring an ack, then the same notification
// back, which is also logged.
TEST_F(SysMsgTest, ACustomNotificationToEchoIsAcknowledgedAnsweredAndLogged) {
    Inbox<nim::SendMessageArc> acks(ctl);
    Inbox<SysMessage> incoming(ctl);
    SysMsg::RegCustomNotificationAckCb([&](const nim::SendMessageArc& a) { acks.push(a); });
    SysMsg::RegSysmsgCb([&](const SysMessage& m) { incoming.push(m); });
    SysMessageSetting keep;
    keep.customSaveFlag = 1;
    const std::string json = SysMsg::CreateCustomNotificationMsg("echo", 100, "{n}", "ping", keep);
    SysMsg::SendCustomNotificationMsg(json);
    ASSERT_TRUE(acks.waitFor(1));
    ASSERT_TRUE(incoming.waitFor(1));
    const Json::Value calls = ctl.calls("nim_sysmsg_send_custom_notification");
    ASSERT_EQ(calls.size(), 1u);
    // The journal holds the exact text passed to the send, and a null second argument.
    EXPECT_EQ(calls[0][0].asString(), json);
    EXPECT_TRUE(calls[0][1].isNull());

    EXPECT_EQ(acks.items()[0].rescode, 200);
    EXPECT_EQ(acks.items()[0].talkId, "echo");
    EXPECT_EQ(acks.items()[0].msgId, "{n}");
    const SysMessage answer = incoming.items()[0];
    EXPECT_EQ(answer.senderAccid, "echo");
    EXPECT_EQ(answer.attach, "ping");
    EXPECT_EQ(answer.type, 100);
    EXPECT_EQ(answer.totalUnreadCount, 1);
    // A positive id shows the log assigned one, which the query, status and delete below refer to.
    EXPECT_GT(answer.id, 0);

    Inbox<std::tuple<int, int, std::list<SysMessage>>> queried(ctl);
    auto onQuery = [&](int count, int unread, const std::list<SysMessage>& list) {
        queried.push({count, unread, list});
    };
    // The log holds just this one message, which is also the one unread message.
    ASSERT_TRUE(SysMsg::QueryMsg(10, 0, onQuery));
    ASSERT_TRUE(queried.waitFor(1));
    EXPECT_EQ(std::get<0>(queried.items()[0]), 1);
    EXPECT_EQ(std::get<1>(queried.items()[0]), 1);
    ASSERT_EQ(std::get<2>(queried.items()[0]).size(), 1u);
    EXPECT_EQ(std::get<2>(queried.items()[0]).front().id, answer.id);

    auto alive = std::make_shared<int>(0);
    Inbox<std::tuple<int, std::int64_t, int>> set(ctl);
    // The one-shot status callback answers 200 with the message's id and 0. A use count of 1
    // afterwards shows its copy was released.
    EXPECT_TRUE(SysMsg::SetStatus(answer.id, 3, [alive, &set](int code, std::int64_t id, int n) {
        set.push({code, id, n});
    }));
    ASSERT_TRUE(set.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(set.items()[0], std::make_tuple(200, answer.id, 0));
    EXPECT_EQ(alive.use_count(), 1);

    Inbox<std::pair<int, int>> counts(ctl);
    // The delete has no callback, so its effect is read through the unread count and an empty
    // second query.
    EXPECT_TRUE(SysMsg::DeleteAsync(answer.id, nullptr));
    SysMsg::QueryUnreadCount([&](int code, int n) { counts.push({code, n}); });
    ASSERT_TRUE(counts.waitFor(1));
    EXPECT_EQ(counts.items()[0], std::make_pair(200, 0));
    ASSERT_TRUE(SysMsg::QueryMsg(10, 0, onQuery));
    ASSERT_TRUE(queried.waitFor(2));
    EXPECT_TRUE(std::get<2>(queried.items()[1]).empty());
}

// The requests on the whole log or on one type of message: the arguments in the
// runtime's order, the answer's code and unread count as the runtime gave them,
// and the copy released after its one answer.
TEST_F(SysMsgTest, RequestsOnTheLogPassTheirArgumentsAndAnswerOnce) {
    struct Case {
        const char* fn;
        std::function<void(const SysMsg::ReadAllCallback&)> call;
        const char* args;
    };
    const Case cases[] = {
        {"nim_sysmsg_read_all_async",
         [](const SysMsg::ReadAllCallback& cb) { SysMsg::ReadAll(cb, "e1"); },
         R"(["e1",true,true])"},
        {"nim_sysmsg_delete_all_async",
         [](const SysMsg::ReadAllCallback& cb) { SysMsg::DeleteAll(cb, "e2"); },
         R"(["e2",true,true])"},
        {"nim_sysmsg_set_logs_status_by_type_async",
         [](const SysMsg::ReadAllCallback& cb) { SysMsg::SetLogsStatusByType(5, 2, cb, "e3"); },
         R"([5,2,"e3",true,true])"},
        {"nim_sysmsg_delete_logs_by_type_async",
         [](const SysMsg::ReadAllCallback& cb) { SysMsg::DeleteLogsByType(6, cb, "e4"); },
         R"([6,"e4",true,true])"},
    };
    // The code rises by one per case (301 to 304), with the unread count 1000 above it, so each
    // case checks its own scripted values.
    int code = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        ++code;
        Json::Value script;
        // The reply's text is empty; only its code and number matter to these callbacks.
        script["replies"].append(reply("", code, code + 1000));
        ctl.script(c.fn, script);
        auto alive = std::make_shared<int>(0);
        Inbox<std::pair<int, int>> inbox(ctl);
        c.call([alive, &inbox](int answered, int unread) { inbox.push({answered, unread}); });
        ASSERT_TRUE(inbox.waitFor(1));
        ASSERT_TRUE(ctl.waitIdle());
        EXPECT_EQ(inbox.items(), (std::vector<std::pair<int, int>>{{code, code + 1000}}));
        EXPECT_TRUE(inbox.allOnRuntimeThread());
        const Json::Value calls = ctl.calls(c.fn);
        ASSERT_EQ(calls.size(), 1u);
        // The compact journal text fixes the runtime's argument order: the request's own values,
        // then ext, then two true flags.
        EXPECT_EQ(nim::WriteJsonCompact(calls[0]), c.args);
        EXPECT_EQ(alive.use_count(), 1);
    }
}

}  // namespace
