// The IM client facade's messaging: sending, receipts, queries and the
// message events, driven against the stand-in runtime loaded from disk.
#include <gtest/gtest.h>

#include <string>

#include "FacadeFixture.h"
#include "NimHelper.h"
#include "NimIMClient.h"
#include "sdk/JsonText.h"

namespace {

// Each test runs against the fixture's client and its runtime controller `ctl`. `recorder` keeps
// what the client emitted. `settle(n)` is used to collect that output, expecting n notifications,
// and no count is given where nothing should arrive.
class NimIMClientMessagingTest : public FacadeFixture {};

// A message of `from` to this client in the runtime's received envelope.
Json::Value incoming(const std::string& clientMsgId, int feature, int type = 0,
                     const std::string& from = "bob") {
    // The message body that the receive callback carries: the from, to and talk ids name one
    // peer-to-peer session between `from` and "alice".
    Json::Value message;
    message["client_msg_id"] = clientMsgId;
    message["from_id"] = from;
    message["to_accid"] = "alice";
    message["to_type"] = 0;
    message["talk_id"] = from;
    message["msg_type"] = type;
    message["msg_body"] = "hello";
    // Both the time and the server id are set as Json::Int64 so they are written as 64-bit
    // integers, as the runtime's own messages are.
    message["time"] = Json::Int64(1700000000123);
    message["server_msg_id"] = Json::Int64(42);
    message["from_nick"] = "Bob";
    // The envelope adds rescode and feature around the message. The receive test checks that
    // neither key leaks into what the client passes on.
    Json::Value envelope;
    envelope["rescode"] = 200;
    envelope["feature"] = feature;
    envelope["content"] = message;
    return envelope;
}

// One entry of the status-changed list. In the cases below, only status 7 counts as read by the
// peer.
Json::Value statusChange(int status, const std::string& talkId, Json::Int64 timetag) {
    Json::Value change;
    change["status"] = status;
    change["talk_id"] = talkId;
    change["msg_timetag"] = timetag;
    return change;
}

// jsoncpp's compact form of the same value: one line, no spaces, keys in order.
std::string rewritten(const QString& text) {
    // If parsing fails, `value` stays null. So a compact emitted text equals its rewrite, and
    // anything else differs from it.
    Json::Value value;
    Json::Reader reader;
    reader.parse(text.toStdString(), value);
    return nim::WriteJsonCompact(value);
}

TEST_F(NimIMClientMessagingTest, SendMsgHandsTheJsonOnAndTheAckComesAsSendAck) {
    // `first` is the message JSON that is sent. `second` is its client message id, which the ack
    // and later queries must echo back.
    const NimMsgPair built = NimHelper::makeTextMsg("carol", "hi", R"({"uid":7})");
    client->sendMsg(built.first);
    const auto got = settle(1);
    // `calls` gives one argument array per call. Argument 0 is the message text, and argument 2
    // tells whether a progress callback was passed.
    const Json::Value sent = ctl.calls("nim_talk_send_msg");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0].asString(), built.first.toStdString());
    EXPECT_FALSE(sent[0][2].asBool());  // no progress callback

    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, QNIM::SendAck);
    const Json::Value ack = parse(got[0].data);
    // The ack is compared as exact text, so key order and compact form both count. The time tag is
    // taken from the ack itself because the runtime assigns it.
    const std::string expected =
        R"({"msg_id_":")" + built.second.toStdString() + R"(","msg_timetag_":)" +
        std::to_string(ack["msg_timetag_"].asInt64()) + R"(,"rescode_":200,"talk_id_":"carol"})";
    EXPECT_EQ(got[0].data.toStdString(), expected);
    EXPECT_GT(ack["msg_timetag_"].asInt64(), 0);
}

TEST_F(NimIMClientMessagingTest, FailedSendIsReportedOnlyThroughTheAckCode) {
    // The message names no receiver, so the runtime refuses it. The only trace of that is rescode
    // 414 in the SendAck, with the client's id kept.
    client->sendMsg(R"({"client_msg_id":"m-1","msg_body":"no receiver"})");
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, QNIM::SendAck);
    const Json::Value ack = parse(got[0].data);
    EXPECT_EQ(ack["rescode_"].asInt(), 414);
    EXPECT_EQ(ack["msg_id_"].asString(), "m-1");
}

TEST_F(NimIMClientMessagingTest, ReceivedMessagesArePassedOnByTheirFeature) {
    struct Case {
        int feature;
        int type;
        bool shown;
    };
    // Features 0, 2, 3 and 4 are passed on and features 1 and 5 are dropped. The message type (0
    // or 100) never changes the outcome.
    const Case cases[] = {
        {0, 0, true}, {0, 100, true}, {2, 0, true},    {3, 1, true},
        {4, 0, true}, {1, 0, false},  {1, 100, false}, {5, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("feature " + std::to_string(c.feature) + " type " + std::to_string(c.type));
        recorder->clear();
        // A fresh id per case, so a notification left over from an earlier case cannot pass for
        // this one.
        const std::string id = "in-" + std::to_string(++n);
        ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", event(incoming(id, c.feature, c.type))));
        // For a dropped feature, settle(0) still gives late output a chance to show up before the
        // size check.
        const auto got = settle(c.shown ? 1 : 0);
        ASSERT_EQ(got.size(), c.shown ? 1u : 0u);
        if (!c.shown) {
            continue;
        }
        EXPECT_EQ(got[0].code, QNIM::MsgReceived);
        // The received message is re-emitted in jsoncpp's compact form, not as the runtime's own
        // text.
        EXPECT_EQ(got[0].data.toStdString(), rewritten(got[0].data));
        const Json::Value message = parse(got[0].data);
        EXPECT_EQ(message["client_msg_id"].asString(), id);
        EXPECT_EQ(message["msg_type"].asInt(), c.type);
        EXPECT_EQ(message["from_id"].asString(), "bob");
        // The received form: with the sender's keys, without the envelope's.
        EXPECT_EQ(message["from_nick"].asString(), "Bob");
        EXPECT_EQ(message["server_msg_id"].asInt64(), 42);
        EXPECT_FALSE(message.isMember("feature"));
        EXPECT_FALSE(message.isMember("rescode"));
    }
}

// Both callbacks are registered at init, yet neither a batch of two messages nor a recall produces
// any notification.
TEST_F(NimIMClientMessagingTest, BatchesAndRecallsAreHeardButNotPassedOn) {
    Json::Value batch(Json::arrayValue);
    batch.append(incoming("b-1", 0));
    batch.append(incoming("b-2", 0));
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_msgs_cb", event(batch)));
    Json::Value recall(Json::arrayValue);
    recall.append(Json::Value(Json::objectValue));
    recall[0]["msg_id"] = "b-1";
    ASSERT_TRUE(ctl.fire("nim_talk_reg_recall_msg_cb", event(recall)));
    EXPECT_TRUE(settle().empty());
}

TEST_F(NimIMClientMessagingTest, StatusChangesNameTheNewestMessageReadByThePeer) {
    struct Case {
        const char* name;
        Json::Value changes;
        const char* expected;  // null: nothing emitted
    };
    // Read entries (status 7) are a at 5, b at 9 and c at 9. The entry d has the larger tag 12 but
    // status 6, so it is skipped. Of the tie at 9 the first, b, wins.
    Json::Value changes(Json::arrayValue);
    changes.append(statusChange(7, "a", 5));
    changes.append(statusChange(7, "b", 9));
    changes.append(statusChange(7, "c", 9));
    changes.append(statusChange(6, "d", 12));
    Json::Value noneRead(Json::arrayValue);
    noneRead.append(statusChange(6, "a", 5));
    noneRead.append(statusChange(3, "b", 9));
    // Time tags of 0 and -4 are not above zero, so these read entries count for nothing.
    Json::Value notPositive(Json::arrayValue);
    notPositive.append(statusChange(7, "a", 0));
    notPositive.append(statusChange(7, "b", -4));
    Json::Value large(Json::arrayValue);
    // A tag past 32 bits must come out digit for digit, as a string.
    large.append(statusChange(7, "bob", 1700000000123));

    const Case cases[] = {
        {"first of the newest", changes, R"({"sessionId":"b","timestamp":"9"})"},
        {"none read", noneRead, nullptr},
        {"time tags not above 0", notPositive, nullptr},
        {"empty list", Json::Value(Json::arrayValue), nullptr},
        {"not JSON", "[{", nullptr},
        {"64-bit time tag", large, R"({"sessionId":"bob","timestamp":"1700000000123"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->clear();
        ASSERT_TRUE(ctl.fire("nim_msglog_reg_status_changed_cb", event(c.changes)));
        const auto got = settle(c.expected ? 1 : 0);
        if (!c.expected) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // The timestamp is emitted as a JSON string, not a number, next to the winning talk id.
        EXPECT_EQ(got, (std::vector<Notification>{note(QNIM::ReadStatusChanged, c.expected)}));
    }
}

// A system message reaches the caller as the content object alone. The envelope's rescode, feature
// and unread_count are left behind.
TEST_F(NimIMClientMessagingTest, SystemMessagesComeAsTheirJson) {
    Json::Value content;
    content["msg_time"] = Json::Int64(1700000000456);
    content["msg_type"] = 5;
    content["to_account"] = "alice";
    content["from_account"] = "bob";
    content["msg"] = "知道了";
    content["attach"] = R"({"k":1})";
    content["msg_id"] = Json::Int64(77);
    Json::Value envelope;
    envelope["rescode"] = 200;
    envelope["feature"] = 0;
    envelope["unread_count"] = 3;
    envelope["content"] = content;
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb", event(envelope)));
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, QNIM::SysMsgReceived);
    // As with chat messages, the content is written back out in compact form. Non-ASCII text and
    // the attach string, itself JSON text, survive unchanged.
    EXPECT_EQ(got[0].data.toStdString(), rewritten(got[0].data));
    const Json::Value message = parse(got[0].data);
    EXPECT_EQ(message["msg"].asString(), "知道了");
    EXPECT_EQ(message["from_account"].asString(), "bob");
    EXPECT_EQ(message["msg_id"].asInt64(), 77);
    EXPECT_EQ(message["msg_time"].asInt64(), 1700000000456);
    EXPECT_EQ(message["attach"].asString(), R"({"k":1})");
}

TEST_F(NimIMClientMessagingTest, QueryResultsArePassedOnAsTheRuntimeGaveThemWhateverTheCode) {
    const std::string sessions =
        R"({"sessions":[{"id":"bob","unread_count":2}],"unread_counts":2})";
    // Each entry of `replies` gives the callback's code and its JSON text. Codes 2 and 500 are not
    // success, and the text is still forwarded.
    Json::Value script;
    script["replies"][0]["code"] = 2;
    script["replies"][0]["json"] = sessions;
    ctl.script("nim_session_query_all_recent_session_async", script);
    client->querySessionList();

    const std::string history =
        R"({"content":[],"count":0, "source":0})";  // as given, spaces and all
    script["replies"][0]["code"] = 500;
    script["replies"][0]["json"] = history;
    ctl.script("nim_msglog_query_msg_async", script);
    client->querySessionMsg("bob");

    EXPECT_EQ(settle(2), (std::vector<Notification>{
                             note(QNIM::RecentSessions, QString::fromStdString(sessions)),
                             note(QNIM::SessionHistory, QString::fromStdString(history))}));
    const Json::Value asked = ctl.calls("nim_msglog_query_msg_async");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0].asString(), "bob");
    EXPECT_EQ(asked[0][1].asInt(), 0);    // one-to-one
    EXPECT_EQ(asked[0][2].asInt(), 20);   // at most 20 messages
    EXPECT_EQ(asked[0][3].asInt64(), 0);  // from the newest
    EXPECT_EQ(asked[0][4].asString(), "");
    // The recent-session query passes only an empty extension.
    EXPECT_EQ(ctl.calls("nim_session_query_all_recent_session_async")[0][0].asString(), "");
}

TEST_F(NimIMClientMessagingTest, SessionHistoryHoldsWhatWasSent) {
    const NimMsgPair built = NimHelper::makeTextMsg("dave", "first", "{}");
    client->sendMsg(built.first);
    // Waiting for the ack and then clearing keeps the SendAck out of the history check below.
    settle(1);
    recorder->clear();
    client->querySessionMsg("dave");
    const auto got = settle(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, QNIM::SessionHistory);
    const Json::Value result = parse(got[0].data);
    ASSERT_EQ(result["content"].size(), 1u);
    EXPECT_EQ(result["content"][0]["client_msg_id"].asString(), built.second.toStdString());
}

TEST_F(NimIMClientMessagingTest, SingleMessageQueryGivesTheMessageOrTheEmptyRecord) {
    const NimMsgPair built = NimHelper::makeTextMsg("erin", "kept", "{}");
    client->sendMsg(built.first);
    settle(1);
    recorder->clear();

    // The two queries are answered in the order they were asked, both under MsgById.
    client->querySingleMsg(built.second);
    client->querySingleMsg("{no-such-id}");
    const auto got = settle(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, QNIM::MsgById);
    EXPECT_EQ(got[0].data.toStdString(), rewritten(got[0].data));
    const Json::Value found = parse(got[0].data);
    EXPECT_EQ(found["client_msg_id"].asString(), built.second.toStdString());
    EXPECT_EQ(found["msg_body"].asString(), "kept");
    EXPECT_TRUE(found.isMember("server_msg_id"));
    // Not found: the record the binding delivers, with its defaults.
    EXPECT_EQ(got[1].code, QNIM::MsgById);
    // A missing message still gives one notification, carrying the default record with an empty
    // client id and the record's default type.
    const Json::Value missing = parse(got[1].data);
    EXPECT_EQ(missing["client_msg_id"].asString(), "");
    EXPECT_EQ(missing["msg_type"].asInt(), 1000);
    const Json::Value asked = ctl.calls("nim_msglog_query_msg_by_id_async");
    ASSERT_EQ(asked.size(), 2u);
    // The id is passed to the runtime unchanged, with an empty extension.
    EXPECT_EQ(asked[1][0].asString(), "{no-such-id}");
    EXPECT_EQ(asked[1][1].asString(), "");
}

TEST_F(NimIMClientMessagingTest, ResetAndReceiptReachTheRuntimeAndReportNothing) {
    // The journal already holds init and the registrations. Counting from here isolates the calls
    // this test makes.
    const Json::Value::ArrayIndex startUp = ctl.journal().size();
    client->resetUnreadCount("bob");
    // The receipt takes the message in styled, multi-line form, and the runtime must receive that
    // exact text.
    const std::string message = incoming("r-1", 0)["content"].toStyledString();
    client->sendMsgReceipt(QString::fromStdString(message));
    EXPECT_TRUE(settle().empty());

    std::vector<std::string> order = ctl.functions();
    order.erase(order.begin(), order.begin() + startUp);
    // Resetting the unread count makes two calls, zeroing the session and marking its messages
    // read, both before the receipt goes out.
    EXPECT_EQ(order, (std::vector<std::string>{"nim_session_set_unread_count_zero_async",
                                               "nim_msglog_batch_status_read_async",
                                               "nim_msglog_send_receipt_async"}));
    const Json::Value zero = ctl.calls("nim_session_set_unread_count_zero_async");
    // Session type 0 is one-to-one, and argument 4 false means no callback was passed.
    EXPECT_EQ(zero[0][0].asInt(), 0);
    EXPECT_EQ(zero[0][1].asString(), "bob");
    EXPECT_EQ(zero[0][2].asString(), "");
    EXPECT_FALSE(zero[0][4].asBool());  // nobody waits for the answer
    const Json::Value read = ctl.calls("nim_msglog_batch_status_read_async");
    EXPECT_EQ(read[0][0].asString(), "bob");
    EXPECT_EQ(read[0][1].asInt(), 0);
    EXPECT_EQ(read[0][2].asString(), "");
    EXPECT_FALSE(read[0][4].asBool());
    const Json::Value receipt = ctl.calls("nim_msglog_send_receipt_async");
    EXPECT_EQ(receipt[0][0].asString(), message);
    EXPECT_FALSE(receipt[0][3].asBool());
}

TEST_F(NimIMClientMessagingTest, ReadStateIsEmittedBeforeTheQueryReturns) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "unread");
        recorder->clear();
        Json::Value script;
        // `result` scripts whether the runtime reports the message as read.
        script["result"] = read;
        ctl.script("nim_msglog_query_be_readed", script);
        const QString msg = QStringLiteral(R"({"client_msg_id":"x","msg_body":"é"})");
        client->queryMsgReadedState(msg);
        // The read state is emitted from inside the call itself, not from a later runtime
        // callback.
        EXPECT_EQ(recorder->emittedCount(), 1u);  // before any event is processed
        // The message travels as a string value inside "msg", so its quotes are escaped, next to
        // the boolean "isReaded".
        const QString expected =
            QStringLiteral(R"({"isReaded":)") + (read ? "true" : "false") +
            QStringLiteral(R"(,"msg":"{\"client_msg_id\":\"x\",\"msg_body\":\"é\"}"})");
        EXPECT_EQ(settle(1), (std::vector<Notification>{note(QNIM::MsgReadState, expected)}));
        // Parsing "msg" gives back the exact text that was queried, accented character included.
        EXPECT_EQ(parse(recorder->received()[0].data)["msg"].asString(), msg.toStdString());
        const Json::Value asked = ctl.calls("nim_msglog_query_be_readed");
        EXPECT_EQ(asked[asked.size() - 1][0].asString(), msg.toStdString());
    }
}

}  // namespace
