// The talk family against the real stand-in runtime, loaded from disk the way
// the binding loads it: what goes out, and what comes back on the runtime's
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Inbox.h"
#include "NimControl.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"
#include "sdk/Talk.h"

namespace {

using nim::Talk;

// Builds the record that ctl fires or scripts: a result code and a "json" payload. The overload
// below wraps a C string as a JSON string value, so the runtime passes text on rather than an
// object.
Json::Value reply(const Json::Value& json, int code = 200) {
    Json::Value r;
    r["code"] = code;
    r["json"] = json;
    return r;
}

Json::Value reply(const char* text, int code = 200) {
    return reply(Json::Value(text), code);
}

// Each test starts from a reset control, loads the library through a new SDKInstance and installs
// it as the global instance. Teardown clears the registrations and waits until the runtime has no
// task left before unloading and deleting. That way nothing queued still runs against an unloaded
// library or a deleted instance.
class TalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the control side no call can be observed or fired, so the test stops here.
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        sdk = new nim::SDKInstance;
        ASSERT_TRUE(sdk->Load("", "nim.dll"));
        nim::SDKInstance::SetInstance(sdk);
    }
    void TearDown() override {
        // Registered functions capture the test's locals by reference. Clearing them first keeps
        // any later runtime task from calling into a finished test.
        Talk::ClearAllCb();
        ctl.waitIdle();
        sdk->Unload();
        delete sdk;
        nim::SDKInstance::SetInstance(nullptr);
    }

    // Every text from this helper has resendFlag 0 and the same fixed time. Two calls with the
    // same arguments therefore give identical text, and acks can be compared against that time.
    std::string textTo(const std::string& receiver, const std::string& id,
                       const std::string& body) {
        nim::IMMessageOptions settings;
        settings.resendFlag = 0;
        return Talk::MakeTextMsgJson(receiver, 0, id, body, settings, 1577836800700LL);
    }

    // ctl records each runtime call with its arguments and can fire registered callbacks or script
    // replies. sdk is created and deleted by the fixture.
    NimControl ctl;
    nim::SDKInstance* sdk = nullptr;
};

// An empty client id is refused in the wrapper before any runtime call. A non-empty one goes out
// as a compact object with client_msg_id and msg_type, with the extension as the second argument.
TEST_F(TalkTest, CancelSendRefusesAnEmptyIdWithoutACall) {
    EXPECT_FALSE(Talk::CancelSend("", 0, ""));
    EXPECT_EQ(ctl.count("nim_talk_stop_send_msg"), 0);
    EXPECT_TRUE(Talk::CancelSend("{id}", 6, "ext"));
    const Json::Value calls = ctl.calls("nim_talk_stop_send_msg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].asString(), R"({"client_msg_id":"{id}","msg_type":6})");
    EXPECT_EQ(calls[0][1].asString(), "ext");
}

// The caller's extension ("ignored") never reaches the runtime: both calls pass null. The last two
// recorded arguments are false without a progress function and true with one.
TEST_F(TalkTest, SendPassesNoExtensionAndAProgressOnlyWhenGiven) {
    const std::string json = textTo("bob", "{a}", "hello");
    Talk::SendMsg(json, "ignored", nullptr);
    Inbox<std::pair<std::int64_t, std::int64_t>> progress(ctl);
    Talk::ProgressCallback onProgress = [&](std::int64_t a, std::int64_t b) {
        progress.push({a, b});
    };
    Talk::SendMsg(textTo("bob", "{b}", "hello"), "", &onProgress);
    // waitIdle after the first report makes sure no later progress call is still running when the
    // items are read.
    ASSERT_TRUE(progress.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(progress.items()[0], std::make_pair(std::int64_t(5), std::int64_t(5)));
    // Callbacks arrive on the runtime's thread, not the test thread; Inbox records which thread
    // pushed each item.
    EXPECT_TRUE(progress.allOnRuntimeThread());

    const Json::Value calls = ctl.calls("nim_talk_send_msg");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0].asString(), json);
    EXPECT_TRUE(calls[0][1].isNull());  // null, not the caller's extension
    EXPECT_FALSE(calls[0][2].asBool());
    EXPECT_FALSE(calls[0][3].asBool());
    EXPECT_TRUE(calls[1][1].isNull());
    EXPECT_TRUE(calls[1][2].asBool());
    EXPECT_TRUE(calls[1][3].asBool());
}

// Two sends are acknowledged in order. Each ack carries its message's id and talk_id and a timetag
// later than the fixed time from textTo. The second timetag is strictly later than the first.
TEST_F(TalkTest, SendIsAcknowledgedOnTheRuntimeThread) {
    Inbox<nim::SendMessageArc> acks(ctl);
    Talk::RegAckCb([&](const nim::SendMessageArc& ack) { acks.push(ack); }, "");
    Talk::SendMsg(textTo("bob", "{first}", "one"), "", nullptr);
    Talk::SendMsg(textTo("bob", "{second}", "two"), "", nullptr);
    ASSERT_TRUE(acks.waitFor(2));
    const auto items = acks.items();
    EXPECT_TRUE(acks.allOnRuntimeThread());
    EXPECT_EQ(items[0].rescode, 200);
    EXPECT_EQ(items[0].msgId, "{first}");
    EXPECT_EQ(items[0].talkId, "bob");
    EXPECT_GT(items[0].msgTimetag, 1577836800700LL);
    EXPECT_EQ(items[1].msgId, "{second}");
    EXPECT_GT(items[1].msgTimetag, items[0].msgTimetag);
}

// Sending to "echo" yields an ack and, no sooner than 250 ms later, the body back as a message
// from "echo". The echo has a new 38-character client id, and the uid and toUid values of
// serverExt are swapped. The non-ASCII body checks that UTF-8 text survives both ways.
TEST_F(TalkTest, SendingToEchoBringsTheBodyBack) {
    Inbox<nim::SendMessageArc> acks(ctl);
    Inbox<nim::IMMessage> received(ctl);
    Talk::RegAckCb([&](const nim::SendMessageArc& ack) { acks.push(ack); }, "");
    Talk::RegReceiveCb([&](const nim::IMMessage& message) { received.push(message); }, "");
    nim::IMMessageOptions settings;
    settings.serverExt["uid"] = "me";
    settings.serverExt["toUid"] = "peer";
    const auto sentAt = std::chrono::steady_clock::now();
    Talk::SendMsg(Talk::MakeTextMsgJson("echo", 0, "{e}", "ping ✓", settings, 0), "", nullptr);
    ASSERT_TRUE(received.waitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sentAt, std::chrono::milliseconds(250));
    ASSERT_TRUE(acks.waitFor(1));
    EXPECT_EQ(acks.items()[0].rescode, 200);

    const nim::IMMessage echo = received.items()[0];
    EXPECT_TRUE(received.allOnRuntimeThread());
    EXPECT_EQ(echo.rescode, 200);
    EXPECT_EQ(echo.feature, 0);
    EXPECT_EQ(echo.senderAccid, "echo");
    EXPECT_EQ(echo.localTalkId, "echo");
    EXPECT_EQ(echo.content, "ping ✓");
    EXPECT_EQ(echo.type, 0);
    // The echo gets its own client id rather than reusing the sent one.
    EXPECT_NE(echo.clientMsgId, "{e}");
    EXPECT_EQ(echo.clientMsgId.size(), 38u);
    EXPECT_GE(echo.timetag, acks.items()[0].msgTimetag);
    // The echo comes from the peer: the two sides of the extension traded places.
    EXPECT_EQ(echo.settings.serverExt["uid"].asString(), "peer");
    EXPECT_EQ(echo.settings.serverExt["toUid"].asString(), "me");
}

TEST_F(TalkTest, FailedSendIsReportedAndNotEchoed) {
    Inbox<nim::SendMessageArc> acks(ctl);
    Inbox<nim::IMMessage> received(ctl);
    Talk::RegAckCb([&](const nim::SendMessageArc& ack) { acks.push(ack); }, "");
    Talk::RegReceiveCb([&](const nim::IMMessage& message) { received.push(message); }, "");
    Json::Value script;
    // Scripts the first reply to nim_talk_send_msg to fail with 408 for "{x}". The test then shows
    // that a failed send brings no echo.
    script["replies"][0] = reply(R"({"rescode":408,"msg_id":"{x}","talk_id":"echo"})", 408);
    ctl.script("nim_talk_send_msg", script);
    Talk::SendMsg(textTo("echo", "{x}", "lost"), "", nullptr);
    // A message without a receiver is refused by the runtime itself.
    Talk::SendMsg(R"({"client_msg_id":"{y}"})", "", nullptr);
    ASSERT_TRUE(acks.waitFor(2));
    EXPECT_EQ(acks.items()[0].rescode, 408);
    EXPECT_EQ(acks.items()[1].msgId, "{y}");
    EXPECT_NE(acks.items()[1].rescode, 200);
    // Idle means no task is left, also none due later: an echo would have come.
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_TRUE(received.items().empty());
}

// The extension "x" is passed to the runtime as the registration's first argument. A received
// message is read either bare or from inside a "content" envelope. For the bare form rescode
// defaults to 200 and feature to 0. For the envelope form both come from the outer object.
TEST_F(TalkTest, ReceivedTextsAreReadThroughTheEnvelope) {
    Inbox<nim::IMMessage> received(ctl);
    Talk::RegReceiveCb([&](const nim::IMMessage& message) { received.push(message); }, "x");
    EXPECT_EQ(ctl.calls("nim_talk_reg_receive_cb")[0][0].asString(), "x");
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb",
                         reply(R"({"msg_body":"bare","from_id":"a","client_msg_id":"1"})")));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb",
                         reply(R"({"rescode":414,"feature":1,"content":{"msg_body":"inner"}})")));
    Json::Value nullText;
    nullText["json"] = Json::Value::null;
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", nullText));
    ASSERT_TRUE(received.waitFor(3));
    const auto items = received.items();
    EXPECT_EQ(items[0].rescode, 200);
    EXPECT_EQ(items[0].feature, 0);
    EXPECT_EQ(items[0].content, "bare");
    EXPECT_EQ(items[1].rescode, 414);
    EXPECT_EQ(items[1].feature, 1);
    EXPECT_EQ(items[1].content, "inner");
    // A null text still reaches the function, with a default message.
    EXPECT_EQ(items[2].type, 1000);
    EXPECT_EQ(items[2].rescode, 0);
}

// A JSON array becomes a list with one message per element, each read with or without the
// envelope. A payload that is not an array still calls the function, with an empty list.
TEST_F(TalkTest, BatchesDeliverAListAndNothingElseAnEmptyOne) {
    Inbox<std::list<nim::IMMessage>> batches(ctl);
    Talk::RegReceiveMsgsCb([&](const std::list<nim::IMMessage>& list) { batches.push(list); }, "");
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_msgs_cb",
                         reply(R"([{"content":{"msg_body":"1"},"rescode":200,"feature":2},)"
                               R"({"msg_body":"2"}])")));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_msgs_cb", reply(R"({"msg_body":"not a list"})")));
    ASSERT_TRUE(batches.waitFor(2));
    const auto items = batches.items();
    ASSERT_EQ(items[0].size(), 2u);
    EXPECT_EQ(items[0].front().content, "1");
    EXPECT_EQ(items[0].front().feature, 2);
    EXPECT_EQ(items[0].back().content, "2");
    EXPECT_EQ(items[0].back().rescode, 200);
    EXPECT_TRUE(items[1].empty());
}

// A single broadcast that is not an object ("[]") is still delivered, as a default record with an
// empty body. A batch array gives one record per element, in order.
TEST_F(TalkTest, BroadcastsOneAndMany) {
    Inbox<nim::BroadcastMessage> ones(ctl);
    Inbox<std::list<nim::BroadcastMessage>> lists(ctl);
    Talk::RegBroadcastCb([&](const nim::BroadcastMessage& message) { ones.push(message); }, "");
    Talk::RegBroadcastBatchCb(
        [&](const std::list<nim::BroadcastMessage>& list) { lists.push(list); }, "");
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_broadcast_cb",
                         reply(R"({"body":"hello all","from_accid":"sys","id":3,"time":4})")));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_broadcast_cb", reply("[]")));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_broadcast_msgs_cb",
                         reply(R"([{"body":"a"},{"body":"b"}])")));
    ASSERT_TRUE(ones.waitFor(2));
    ASSERT_TRUE(lists.waitFor(1));
    EXPECT_EQ(ones.items()[0].body, "hello all");
    EXPECT_EQ(ones.items()[0].fromAccid, "sys");
    EXPECT_EQ(ones.items()[0].id, 3);
    EXPECT_EQ(ones.items()[1].body, "");  // not an object: the default record
    ASSERT_EQ(lists.items()[0].size(), 2u);
    EXPECT_EQ(lists.items()[0].back().body, "b");
}

// The code passed to the function is 200 whatever code the runtime fired with (500 here). A
// payload that is not an array gives an empty list.
TEST_F(TalkTest, RecallNotificationsAlwaysCarry200) {
    Inbox<std::pair<int, std::list<nim::RecallMsgNotify>>> recalls(ctl);
    Talk::RegRecallMsgCb(
        [&](nim::NIMResCode code, const std::list<nim::RecallMsgNotify>& list) {
            recalls.push({code, list});
        },
        "");
    ASSERT_TRUE(ctl.fire("nim_talk_reg_recall_msg_cb",
                         reply(R"([{"msg_id":"m","from_id":"a","notify":"gone"}])", 500)));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_recall_msg_cb", reply("{}", 200)));
    ASSERT_TRUE(recalls.waitFor(2));
    const auto items = recalls.items();
    EXPECT_EQ(items[0].first, 200);
    ASSERT_EQ(items[0].second.size(), 1u);
    EXPECT_EQ(items[0].second.front().notify, "gone");
    EXPECT_EQ(items[1].first, 200);
    EXPECT_TRUE(items[1].second.empty());
}

// With an empty FilterCallback the wrapper answers false to the runtime and calls nothing. With a
// function, its bool is the answer, and the message is read through the envelope, so
// {"content":{"msg_type":10}} answers true. After ClearAllCb the answer is false again and the
// function is not called.
TEST_F(TalkTest, FilterAnswersFalseWithoutAFunction) {
    const char* reg = "nim_talk_reg_notification_filter_cb";
    Talk::RegFilterCb(Talk::FilterCallback(), "");
    ASSERT_TRUE(ctl.fire(reg, reply(R"({"msg_type":10})")));
    ASSERT_TRUE(ctl.waitIdle());

    Inbox<nim::IMMessage> seen(ctl);
    Talk::RegFilterCb(
        [&](const nim::IMMessage& message) {
            seen.push(message);
            return message.type == 10;
        },
        "");
    ASSERT_TRUE(ctl.fire(reg, reply(R"({"content":{"msg_type":10},"rescode":200})")));
    ASSERT_TRUE(ctl.fire(reg, reply(R"({"msg_type":0})")));
    ASSERT_TRUE(ctl.waitIdle());
    Talk::ClearAllCb();
    ASSERT_TRUE(ctl.fire(reg, reply(R"({"msg_type":10})")));
    ASSERT_TRUE(ctl.waitIdle());

    // The four fires in order: no function (false), envelope with type 10 (true), type 0 (false),
    // after the clear (false). Only the middle two reached the function, hence two seen items.
    Json::Value expected(Json::arrayValue);
    for (bool answer : {false, true, false, false}) {
        expected.append(answer);
    }
    EXPECT_EQ(ctl.answers(reg), expected);
    EXPECT_EQ(seen.items().size(), 2u);
}

// The same fires and the same send to the echo, before and after the clear:
// before, each reaches its function; after, none does.
TEST_F(TalkTest, ClearAllCbSilencesEveryRegistration) {
    // Registration names in the same order as the calls counters below; index i of regs is counted
    // by calls[i].
    const char* regs[] = {"nim_talk_reg_ack_cb",
                          "nim_talk_reg_receive_cb",
                          "nim_talk_reg_receive_msgs_cb",
                          "nim_talk_reg_receive_broadcast_cb",
                          "nim_talk_reg_receive_broadcast_msgs_cb",
                          "nim_talk_reg_recall_msg_cb",
                          "nim_talk_reg_notification_filter_cb"};
    // Atomic because each counter is bumped on the runtime's thread and read on the test thread.
    std::atomic<int> calls[std::size(regs)] = {};
    Talk::RegAckCb([&](const nim::SendMessageArc&) { ++calls[0]; }, "");
    Talk::RegReceiveCb([&](const nim::IMMessage&) { ++calls[1]; }, "");
    Talk::RegReceiveMsgsCb([&](const std::list<nim::IMMessage>&) { ++calls[2]; }, "");
    Talk::RegBroadcastCb([&](const nim::BroadcastMessage&) { ++calls[3]; }, "");
    Talk::RegBroadcastBatchCb([&](const std::list<nim::BroadcastMessage>&) { ++calls[4]; }, "");
    Talk::RegRecallMsgCb(
        [&](nim::NIMResCode, const std::list<nim::RecallMsgNotify>&) { ++calls[5]; }, "");
    Talk::RegFilterCb(
        [&](const nim::IMMessage&) {
            ++calls[6];
            return true;
        },
        "");
    auto counts = [&] {
        std::vector<int> out;
        for (const auto& n : calls) {
            out.push_back(n.load());
        }
        return out;
    };
    // Fires "[]" at every registration. Each function is still called once per fire, whatever the
    // payload's shape, as the first count check shows.
    auto fireAll = [&] {
        for (const char* reg : regs) {
            EXPECT_TRUE(ctl.fire(reg, reply("[]"))) << reg;
        }
        ASSERT_TRUE(ctl.waitIdle());
    };
    // The echo's answer: an acknowledgement and, a moment later, a message; the
    // runtime is idle only when both are through.
    auto sendToEcho = [&](const std::string& id) {
        Talk::SendMsg(textTo("echo", id, "x"), "", nullptr);
        ASSERT_TRUE(ctl.waitIdle());
    };

    // After one fire each counter is 1. The echo send then adds one ack and one received message,
    // so only those two counters reach 2.
    fireAll();
    EXPECT_EQ(counts(), std::vector<int>(std::size(regs), 1));
    sendToEcho("{s1}");
    const std::vector<int> before = counts();
    EXPECT_EQ(before[0], 2);
    EXPECT_EQ(before[1], 2);

    // After the clear, the same fires and an identical echo send leave every counter where it was.
    Talk::ClearAllCb();
    fireAll();
    sendToEcho("{s2}");
    EXPECT_EQ(counts(), before);
}

TEST_F(TalkTest, RecallASentMessageOnce) {
    // The message must have been sent and fully processed before it can be recalled.
    Talk::SendMsg(textTo("bob", "{r}", "oops"), "", nullptr);
    ASSERT_TRUE(ctl.waitIdle());
    nim::IMMessage message;
    // textTo gives the same text as the sent message, so the rebuilt message has the sent client
    // id and receiver.
    ASSERT_TRUE(nim::ReadMessageText(textTo("bob", "{r}", "oops"), message));

    Inbox<std::pair<int, std::list<nim::RecallMsgNotify>>> results(ctl);
    auto collect = [&](nim::NIMResCode code, const std::list<nim::RecallMsgNotify>& list) {
        results.push({code, list});
    };
    // The first recall succeeds with one notification naming the message, its receiver and the
    // notify text. The second, for a message already recalled, gets a non-200 code and an empty
    // list.
    Talk::RecallMsg(message, "recalled", collect, "ext");
    Talk::RecallMsg(message, "recalled", collect, "ext");
    ASSERT_TRUE(results.waitFor(2));
    const auto items = results.items();
    EXPECT_TRUE(results.allOnRuntimeThread());
    EXPECT_EQ(items[0].first, 200);
    ASSERT_EQ(items[0].second.size(), 1u);
    EXPECT_EQ(items[0].second.front().msgId, "{r}");
    EXPECT_EQ(items[0].second.front().toId, "bob");
    EXPECT_EQ(items[0].second.front().notify, "recalled");
    EXPECT_NE(items[1].first, 200);  // already gone
    EXPECT_TRUE(items[1].second.empty());

    const Json::Value calls = ctl.calls("nim_talk_recall_msg");
    ASSERT_EQ(calls.size(), 2u);
    Json::Value sent;
    message.ToJson(sent, false);
    // The recall request carries the message as the compact text of ToJson(sent, false). Argument
    // 4 is true when a function is given and false without one, as the last call shows.
    EXPECT_EQ(calls[0][0].asString(), nim::WriteJsonCompact(sent));
    EXPECT_EQ(calls[0][1].asString(), "recalled");
    EXPECT_EQ(calls[0][2].asString(), "ext");
    EXPECT_TRUE(calls[0][4].asBool());

    // Without a function the request goes out with null user data.
    Talk::RecallMsg(message, "", Talk::RecallCallback(), "");
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_FALSE(ctl.calls("nim_talk_recall_msg")[2][4].asBool());
}

// The retweet builder passes the source text, new id, type and receiver to the runtime and returns
// the runtime's text. The options go out as a compact object holding anti_spam_using_yidun and
// roam_msg, and the time argument is the 0 given.
TEST_F(TalkTest, RetweetAndAttachmentPathGiveTheRuntimeTextBack) {
    nim::IMMessageOptions settings;
    settings.roaming = 0;
    const std::string retweet =
        Talk::MakeRetweetMsgJson(textTo("bob", "{src}", "fwd"), "{new}", 1, "team", settings, 0);
    Json::Value made;
    ASSERT_TRUE(nim::ParseJsonValue(retweet, made));
    EXPECT_EQ(made["client_msg_id"].asString(), "{new}");
    EXPECT_EQ(made["to_accid"].asString(), "team");
    EXPECT_EQ(made["to_type"].asInt(), 1);
    EXPECT_EQ(made["msg_body"].asString(), "fwd");
    EXPECT_EQ(made["roam_msg"].asInt(), 0);
    const Json::Value call = ctl.calls("nim_talk_create_retweet_msg")[0];
    EXPECT_EQ(call[4].asString(), R"({"anti_spam_using_yidun":1,"roam_msg":0})");
    EXPECT_EQ(call[5].asInt64(), 0);

    nim::IMMessage message;
    message.localResPath = "/data/res/a.png";
    EXPECT_EQ(Talk::GetAttachmentPath(message), "/data/res/a.png");
    Json::Value written;
    message.ToJson(written, false);
    EXPECT_EQ(ctl.calls("nim_talk_get_attachment_path_from_msg")[0][0].asString(),
              nim::WriteJsonCompact(written));
    // Both texts the runtime returned, the retweet and the path, were given back with
    // nim_global_free_buf, leaving nothing outstanding.
    EXPECT_EQ(ctl.count("nim_global_free_buf"), 2);
    EXPECT_EQ(ctl.outstanding(), 0);

    // A null text from the runtime is an empty text, with nothing to give back.
    Json::Value none;
    // Scripts the path call to return null. The wrapper then returns an empty string and frees
    // nothing, so the free count stays at 2.
    none["result"] = Json::Value::null;
    ctl.script("nim_talk_get_attachment_path_from_msg", none);
    EXPECT_EQ(Talk::GetAttachmentPath(message), "");
    EXPECT_EQ(ctl.count("nim_global_free_buf"), 2);
}

// The library in the "lean" directory lacks these talk functions. Each wrapper prints "function [
// name ] not found" and returns an empty result. The recall function is never called.
TEST_F(TalkTest, MissingRuntimeFunctionsPrintAndGiveEmptyResults) {
    ASSERT_EQ(sdk->Unload(), 1);
    // Reloads the same instance from the other directory; the global instance set in SetUp still
    // points at it.
    ASSERT_TRUE(sdk->Load((NimControl::binDir() + "lean/").c_str(), "nim.dll"));
    bool called = false;
    testing::internal::CaptureStdout();
    Talk::SendMsg(textTo("echo", "{m}", "x"), "", nullptr);
    EXPECT_EQ(Talk::MakeRetweetMsgJson("{}", "{n}", 0, "bob", {}, 0), "");
    Talk::RecallMsg(
        nim::IMMessage(), "",
        [&](nim::NIMResCode, const std::list<nim::RecallMsgNotify>&) { called = true; }, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_talk_send_msg ] not found \n"
              "function [ nim_talk_create_retweet_msg ] not found \n"
              "function [ nim_talk_recall_msg ] not found \n");
    EXPECT_FALSE(called);
}

}  // namespace
