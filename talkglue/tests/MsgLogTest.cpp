// The message-log family against the real stand-in runtime: the checks made
// before the runtime is called, what it is handed, and what comes back.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <tuple>

#include "RuntimeFixture.h"
#include "sdk/JsonText.h"
#include "sdk/MsgLog.h"
#include "sdk/QueryMsglogResult.h"
#include "sdk/Talk.h"

namespace {

using nim::MsgLog;

// One answer of QueryMsg as its callback got it, with the result text kept unparsed so a test can
// compare it byte for byte.
struct Query {
    int code;
    std::string id;
    int type;
    std::string result;
};

// A plain message of type 0. Tests pass an empty id or account through it to trip the binding's
// checks.
nim::IMMessage message(const std::string& clientMsgId, const std::string& to,
                       const std::string& body, std::int64_t time) {
    nim::IMMessage msg;
    msg.clientMsgId = clientMsgId;
    msg.receiverAccid = to;
    msg.type = 0;
    msg.content = body;
    msg.timetag = time;
    return msg;
}

class MsgLogTest : public RuntimeFixture {
protected:
    // The status and talk callbacks are registered globally and capture inboxes on a test's stack.
    // Clearing them before the runtime fixture ends keeps a later fire from reaching a dead inbox.
    void TearDown() override {
        MsgLog::ClearStatusChangedCb();
        nim::Talk::ClearAllCb();
        RuntimeFixture::TearDown();
    }
    // The inbox is captured by reference, so it must outlive every answer the runtime can still
    // deliver for that query.
    MsgLog::QueryMsgCallback collect(Inbox<Query>& inbox) {
        return [&inbox](int code, const std::string& id, int type, const std::string& result) {
            inbox.push({code, id, type, result});
        };
    }
};

// An empty account, or a limit of zero or below, makes QueryMsg answer false and never reach the
// runtime. A limit of 1 is the smallest accepted, and a null callback does not count against the
// call.
TEST_F(MsgLogTest, QueryMsgRefusesAnEmptyAccountOrALimitBelowOne) {
    const struct {
        const char* account;
        int limit;
        bool called;
    } cases[] = {{"", 20, false}, {"a", 0, false}, {"a", -1, false}, {"a", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " limit " + std::to_string(c.limit));
        ctl.reset();
        EXPECT_EQ(MsgLog::QueryMsg(c.account, 0, c.limit, 0, nullptr), c.called);
        EXPECT_EQ(ctl.count("nim_msglog_query_msg_async"), c.called ? 1 : 0);
    }
}

TEST_F(MsgLogTest, QueryMsgPassesTheAnchorTimeWholeBetweenLimitAndExtension) {
    // This value needs all 63 value bits and is above 2^53, so any pass through int or double on
    // the way would change it.
    const std::int64_t anchor = 0x7FEDCBA987654321LL;
    Inbox<Query> inbox(ctl);
    ASSERT_TRUE(MsgLog::QueryMsg("bob", 1, 7, anchor, collect(inbox), "ext"));
    const Json::Value calls = ctl.calls("nim_msglog_query_msg_async");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].asString(), "bob");
    EXPECT_EQ(calls[0][1].asInt(), 1);
    EXPECT_EQ(calls[0][2].asInt(), 7);
    EXPECT_EQ(calls[0][3].asInt64(), anchor);
    EXPECT_EQ(calls[0][4].asString(), "ext");
    // Slots 5 and 6 are both true because a callback was given: the C callback and the user data
    // carrying the copy.
    EXPECT_TRUE(calls[0][5].asBool());
    EXPECT_TRUE(calls[0][6].asBool());
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items()[0].id, "bob");
    EXPECT_EQ(inbox.items()[0].type, 1);
}

TEST_F(MsgLogTest, QueryResultReachesTheCallerAsItCame) {
    // Text that is not JSON and empty text both arrive unchanged with the runtime's code 408. The
    // binding hands the result through without parsing it.
    for (const char* text : {"not json {", ""}) {
        Json::Value script;
        script["replies"][0] = reply(text, 408);
        ctl.script("nim_msglog_query_msg_async", script);
        Inbox<Query> inbox(ctl);
        ASSERT_TRUE(MsgLog::QueryMsg("bob", 0, 20, 0, collect(inbox)));
        ASSERT_TRUE(inbox.waitFor(1));
        EXPECT_EQ(inbox.items()[0].code, 408);
        EXPECT_EQ(inbox.items()[0].result, text);
        EXPECT_TRUE(inbox.allOnRuntimeThread());
    }
}

TEST_F(MsgLogTest, StatusChangesAreReadInTheRuntimesOrder) {
    Inbox<nim::MessageStatusChangedResult> inbox(ctl);
    MsgLog::RegStatusChangedCb([&](const nim::MessageStatusChangedResult& r) { inbox.push(r); });
    // Key order inside an object does not matter. The timetag 9007199254740993 is 2^53+1, which a
    // double cannot hold, so it must be read as an integer. An empty object gives a zeroed change.
    // Non-array, non-JSON and null text give no changes but keep their code.
    const struct {
        Json::Value text;
        int code;
        std::vector<std::tuple<int, std::string, std::int64_t>> changes;
    } cases[] = {
        {R"([{"status":7,"talk_id":"a","msg_timetag":5}])", 200, {{7, "a", 5}}},
        {R"([{"talk_id":"b","status":6,"msg_timetag":9007199254740993},{}])",
         200,
         {{6, "b", 9007199254740993LL}, {0, "", 0}}},
        {"{}", 408, {}},
        {"not json", 200, {}},
        {Json::Value(), 500, {}},  // a null text
    };
    for (const auto& c : cases) {
        // Fired one after another, so the inbox must hold the results in this same order.
        ASSERT_TRUE(ctl.fire("nim_msglog_reg_status_changed_cb", reply(c.text, c.code)));
    }
    ASSERT_TRUE(inbox.waitFor(std::size(cases)));
    const auto results = inbox.items();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].rescode, cases[i].code);
        std::vector<std::tuple<int, std::string, std::int64_t>> got;
        for (const auto& change : results[i].results) {
            got.emplace_back(change.status, change.talkId, change.msgTimetag);
        }
        EXPECT_EQ(got, cases[i].changes);
    }
    EXPECT_TRUE(inbox.allOnRuntimeThread());

    // Cleared: the runtime still calls, and nothing is reached.
    MsgLog::ClearStatusChangedCb();
    // After clearing, the runtime still fires. The inbox count staying at the number of cases
    // shows nothing was delivered.
    ASSERT_TRUE(ctl.fire("nim_msglog_reg_status_changed_cb", reply("[]")));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(inbox.size(), std::size(cases));
}

// With excludeTypes set, msgTypes is taken out of the full type list, here {1,2} leaving
// 0,3,4,5,6,10,11,100. Sending a list clears secondFlag. QueryMsgOnline writes both changes back
// into the caller's param.
TEST_F(MsgLogTest, OnlineParamSendsTheTypesNotExcludedAndClearsTheSecondFlag) {
    MsgLog::QueryOnlineParam param;
    param.id = "bob";
    param.type = 0;
    param.limit = 5;
    param.first = 1;
    param.second = 2;
    param.third = 3;
    param.firstFlag = true;
    param.secondFlag = true;
    param.msgTypes = {1, 2};
    param.excludeTypes = true;
    ASSERT_TRUE(MsgLog::QueryMsgOnline(param, nullptr));
    EXPECT_FALSE(param.secondFlag);
    EXPECT_EQ(
        param.jsonExtension,
        R"({"need_auto_download_attachment":false,"query_msg_type_list":[0,3,4,5,6,10,11,100]})");
    const Json::Value calls = ctl.calls("nim_msglog_query_msg_online_async");
    ASSERT_EQ(calls.size(), 1u);
    // In order: id, type, limit, the three numbers, firstFlag, secondFlag as cleared, the
    // extension text, then the callback and user-data flags.
    const Json::Value expected = nim::ParseJsonText(
        R"(["bob",0,5,1,2,3,true,false,)"
        R"("{\"need_auto_download_attachment\":false,\"query_msg_type_list\":[0,3,4,5,6,10,11,100]}",)"
        R"(true,false])");  // the C callback always, user data only for a function
    EXPECT_EQ(calls[0], expected);
}

TEST_F(MsgLogTest, OnlineParamWithoutTypesKeepsTheSecondFlagAndSendsNoList) {
    MsgLog::QueryOnlineParam param;
    param.id = "bob";
    param.limit = 1;
    param.secondFlag = true;
    param.autoDownloadAttachment = true;
    // With no types, ToJsonText writes only the download flag and leaves secondFlag as set.
    ASSERT_TRUE(param.ToJsonText());
    EXPECT_TRUE(param.secondFlag);
    EXPECT_EQ(param.jsonExtension, R"({"need_auto_download_attachment":true})");

    // Types given and not excluded go in their own order.
    param.msgTypes = {100, 0};
    ASSERT_TRUE(param.ToJsonText());
    EXPECT_FALSE(param.secondFlag);
    EXPECT_EQ(param.jsonExtension,
              R"({"need_auto_download_attachment":true,"query_msg_type_list":[100,0]})");

    // Refused records build nothing and call nothing.
    MsgLog::QueryOnlineParam refused;
    // Refused first for the empty id, then for the zero limit. Since jsonExtension still reads
    // "before", the checks run before anything is built.
    refused.limit = 1;
    refused.jsonExtension = "before";
    EXPECT_FALSE(MsgLog::QueryMsgOnline(refused, nullptr));
    refused.id = "bob";
    refused.limit = 0;
    EXPECT_FALSE(MsgLog::QueryMsgOnline(refused, nullptr));
    EXPECT_EQ(refused.jsonExtension, "before");
    EXPECT_EQ(ctl.count("nim_msglog_query_msg_online_async"), 0);
}

TEST_F(MsgLogTest, ExcludeValuesKeepsTheFirstListsOrder) {
    // Every occurrence of an excluded value goes, both 1s here. The rest keep their order, and an
    // excluded value that is absent, like 4, changes nothing.
    EXPECT_EQ(nim::ExcludeValues({5, 1, 3, 1, 2}, {1, 4}), (std::vector<std::int32_t>{5, 3, 2}));
    EXPECT_EQ(nim::ExcludeValues({}, {1}), std::vector<std::int32_t>{});
    EXPECT_EQ(nim::ExcludeValues({2, 1}, {}), (std::vector<std::int32_t>{2, 1}));
}

// Type and account lists travel as JSON text: an empty list as the text null, not [], and a given
// list as compact array text.
TEST_F(MsgLogTest, OptionQueriesSendTheirListsAsJsonText) {
    EXPECT_TRUE(MsgLog::QueryMsgOfTypes(1, "bob", 10, 11, 12, "{end}", 3, {}, nullptr));
    EXPECT_TRUE(MsgLog::QueryMsgOfTypes(1, "bob", 10, 11, 12, "{end}", 3, {6, 0}, nullptr));
    EXPECT_TRUE(MsgLog::QueryMsgByOptions(2, {}, 10, 11, 12, "{end}", 1, 0, "find", nullptr));
    EXPECT_TRUE(
        MsgLog::QueryMsgByOptions(2, {"a", "b"}, 10, 11, 12, "{end}", 1, 0, "find", nullptr, "x"));

    const Json::Value ofTypes =
        ctl.calls("nim_msglog_query_the_message_of_the_specified_type_async");
    ASSERT_EQ(ofTypes.size(), 2u);
    // Slot 7 is the type list text, slot 8 the default empty extension. The final true/false shows
    // a C callback was passed but no user data for the null function.
    EXPECT_EQ(ofTypes[0],
              nim::ParseJsonText(R"([1,"bob",10,11,12,"{end}",3,"null","",true,false])"));
    EXPECT_EQ(ofTypes[1][7].asString(), "[6,0]");

    const Json::Value byOptions = ctl.calls("nim_msglog_query_msg_by_options_async");
    ASSERT_EQ(byOptions.size(), 2u);
    EXPECT_EQ(byOptions[0],
              nim::ParseJsonText(R"([2,"null",10,11,12,"{end}",1,0,"find","",true,false])"));
    EXPECT_EQ(byOptions[1][1].asString(), R"(["a","b"])");
    EXPECT_EQ(byOptions[1][9].asString(), "x");
}

// Each call below fails a check, such as an empty id, account or path, or a zero limit. It must
// answer false, keep no copy of its callback, and make no runtime call.
TEST_F(MsgLogTest, ChecksRefuseWithoutCallingOrCopying) {
    auto alive = std::make_shared<int>(0);
    MsgLog::ModifySingleMessageCallback single = [alive](int, const std::string&) {};
    MsgLog::ModifyMultipleMessageCallback multiple = [alive](int, const std::string&, int) {};
    MsgLog::DBFunctionCallback db = [alive](int) {};
    // The count while the three local functions hold alive. A copy kept by any refused call would
    // raise it.
    const long held = alive.use_count();
    const struct {
        const char* fn;
        std::function<bool()> call;
    } cases[] = {
        {"nim_msglog_query_msg_by_id_async",
         [] {
             return MsgLog::QueryMsgById("", [](int, const std::string&, const nim::IMMessage&) {});
         }},
        {"nim_msglog_query_msg_online_async",
         [] { return MsgLog::QueryMsgOnline("", 0, 1, 0, 0, 0, false, false, nullptr); }},
        {"nim_msglog_query_msg_online_async",
         [] { return MsgLog::QueryMsgOnline("bob", 0, 0, 0, 0, 0, false, false, nullptr); }},
        {"nim_msglog_batch_status_read_async",
         [&] { return MsgLog::BatchStatusRead("", 0, multiple); }},
        {"nim_msglog_batch_status_delete_async",
         [&] { return MsgLog::BatchStatusDelete("", 0, multiple); }},
        {"nim_msglog_set_status_async", [&] { return MsgLog::SetStatus("", 2, single); }},
        {"nim_msglog_set_sub_status_async", [&] { return MsgLog::SetSubStatus("", 2, single); }},
        {"nim_msglog_update_localext_async",
         [&] { return MsgLog::UpdateLocalExt("", "x", single); }},
        {"nim_msglog_insert_msglog_async",
         [&] { return MsgLog::InsertMsglog("bob", message("", "bob", "hi", 1), false, single); }},
        {"nim_msglog_insert_msglog_async",
         [&] { return MsgLog::InsertMsglog("", message("{id}", "bob", "hi", 1), false, single); }},
        {"nim_msglog_delete_async", [&] { return MsgLog::Delete("", 0, "{id}", single); }},
        {"nim_msglog_delete_async", [&] { return MsgLog::Delete("bob", 0, "", single); }},
        {"nim_msglog_export_db_async", [&] { return MsgLog::ExportDb("", db); }},
        {"nim_msglog_import_db_async", [&] { return MsgLog::ImportDb("", db, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fn);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(alive.use_count(), held);
    }
    // Waiting for idle first means a call merely queued on the runtime's thread would also show up
    // in the counts.
    ASSERT_TRUE(ctl.waitIdle());
    for (const auto& c : cases) {
        EXPECT_EQ(ctl.count(c.fn), 0) << c.fn;
    }
}

// Three wrappers without a check, each of its own callback shape: the
// arguments in the runtime's order (the online deletion takes its extension
// before the callback, and its callback gets none), what the runtime answered,
// and the copy released after the one answer.
TEST_F(MsgLogTest, WrappersWithoutChecksPassTheirArgumentsAndAnswerOnce) {
    // Each callback captures alive, so a use count back at 1 shows the binding dropped its copy
    // after answering.
    auto alive = std::make_shared<int>(0);
    Inbox<std::string> inbox(ctl);
    struct Case {
        const char* fn;
        std::function<void()> call;
        Json::Value reply;
        const char* args;
        const char* answer;
    };
    const Case cases[] = {
        {"nim_msglog_delete_by_session_type_async",
         [&] {
             EXPECT_TRUE(MsgLog::DeleteBySessionType(
                 false, 1,
                 [alive, &inbox](int code, const std::string& text, int type) {
                     inbox.push(std::to_string(code) + " " + text + " " + std::to_string(type));
                 },
                 "e1"));
         },
         reply("gone", 201), R"([false,1,"e1",true,true])", "201 gone 1"},
        {"nim_msglog_delete_history_online_async",
         [&] {
             MsgLog::DeleteHistoryOnline("bob", true, "e2",
                                         [alive, &inbox](int code, const std::string& text) {
                                             inbox.push(std::to_string(code) + " " + text);
                                         });
         },
         reply("bob", 202), R"(["bob",true,"e2",true,true])", "202 bob"},
        {"nim_msglog_read_all_async",
         [&] {
             EXPECT_TRUE(MsgLog::ReadAll(
                 [alive, &inbox](int code) { inbox.push(std::to_string(code)); }, "e3"));
         },
         reply("", 203), R"(["e3",true,true])", "203"},
    };
    // One inbox is shared by all cases, so each case waits for one more item than the last.
    size_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        Json::Value script;
        script["replies"].append(c.reply);
        ctl.script(c.fn, script);
        c.call();
        // The call is made first, then the wait, so a case that never answers fails here instead
        // of hanging.
        ASSERT_TRUE(inbox.waitFor(++answered));
        ASSERT_TRUE(ctl.waitIdle());
        EXPECT_EQ(inbox.items().back(), c.answer);
        const Json::Value calls = ctl.calls(c.fn);
        ASSERT_EQ(calls.size(), 1u);
        // Comparing compact text checks argument order and types at once. The two trailing trues
        // are the C callback and the user data.
        EXPECT_EQ(nim::WriteJsonCompact(calls[0]), c.args);
        EXPECT_EQ(alive.use_count(), 1);
    }
    EXPECT_EQ(inbox.size(), std::size(cases));
    EXPECT_TRUE(inbox.allOnRuntimeThread());
}

TEST_F(MsgLogTest, InsertWritesTheMessageForTheLog) {
    Inbox<std::pair<int, std::string>> inbox(ctl);
    // The callback's answer carries the message's own id, checked below alongside code 200.
    nim::IMMessage msg = message("{in}", "bob", "hi", 1577836800000LL);
    msg.senderDeviceId = "dev";
    ASSERT_TRUE(MsgLog::InsertMsglog("bob", msg, true, [&](int code, const std::string& id) {
        inbox.push({code, id});
    }));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items()[0], std::make_pair(200, std::string("{in}")));
    const Json::Value calls = ctl.calls("nim_msglog_insert_msglog_async");
    ASSERT_EQ(calls.size(), 1u);
    Json::Value written;
    // The runtime receives exactly what ToJson(written, false) builds, written compactly.
    msg.ToJson(written, false);
    EXPECT_EQ(calls[0][1].asString(), nim::WriteJsonCompact(written));
    EXPECT_TRUE(calls[0][2].asBool());
    // senderDeviceId travels under the key from_device_id.
    EXPECT_EQ(nim::ParseJsonText(calls[0][1].asString())["from_device_id"].asString(), "dev");
}

TEST_F(MsgLogTest, QueryBeReadedWithTheFunctionMissingPrintsAndAnswersFalse) {
    ctl.script("nim_msglog_query_be_readed", nim::ParseJsonText(R"({"result":true})"));
    // With the function present, the runtime's scripted result decides the answer.
    EXPECT_TRUE(MsgLog::QueryBeReaded(R"({"client_msg_id":"{x}"})"));
    const Json::Value calls = ctl.calls("nim_msglog_query_be_readed");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0][1].isNull());  // null, not ""

    // After loadLean both functions are missing. Each call prints the missing name on stdout and
    // answers false instead of failing the test.
    loadLean();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MsgLog::QueryBeReaded(R"({"client_msg_id":"{x}"})"));
    EXPECT_FALSE(MsgLog::QueryReceiptSent(message("{x}", "bob", "", 0)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_msglog_query_be_readed ] not found \n"
              "function [ nim_msglog_query_receipt_sent ] not found \n");
}

// Slot 1 is the user data and slot 3 whether a C callback was given. Both stay empty for a null
// callback, and the runtime still gets the receipt text as is.
TEST_F(MsgLogTest, SendReceiptCopiesOnlyAGivenCallbackAndReleasesItAfterOneCall) {
    const std::string json = R"({"client_msg_id":"{r}","from_id":"echo","time":42})";
    MsgLog::SendReceipt(json, nullptr);
    ASSERT_TRUE(ctl.waitIdle());
    Json::Value calls = ctl.calls("nim_msglog_send_receipt_async");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].asString(), json);
    EXPECT_TRUE(calls[0][1].isNull());
    EXPECT_FALSE(calls[0][3].asBool());

    auto alive = std::make_shared<int>(0);
    Inbox<nim::MessageStatusChangedResult> inbox(ctl);
    MsgLog::SendReceipt(
        json, [alive, &inbox](const nim::MessageStatusChangedResult& r) { inbox.push(r); });
    ASSERT_TRUE(inbox.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    // Only the test's handle remains after the single answer, so the binding's copy went with it.
    EXPECT_EQ(alive.use_count(), 1);
    const auto result = inbox.items()[0];
    EXPECT_EQ(result.rescode, 200);
    ASSERT_EQ(result.results.size(), 1u);
    // The change reports the receipt's from_id as talkId and its time as msgTimetag.
    EXPECT_EQ(result.results.front().status, 7);
    EXPECT_EQ(result.results.front().talkId, "echo");
    EXPECT_EQ(result.results.front().msgTimetag, 42);
    calls = ctl.calls("nim_msglog_send_receipt_async");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1][3].asBool());

    nim::IMMessage receipted;
    receipted.clientMsgId = "{r}";
    // Only the id that had a receipt sent reports true.
    EXPECT_TRUE(MsgLog::QueryReceiptSent(receipted));
    receipted.clientMsgId = "{other}";
    EXPECT_FALSE(MsgLog::QueryReceiptSent(receipted));
}

TEST_F(MsgLogTest, EchoReadsWhatItReceivesAndTheLogAnswersNewestFirst) {
    Inbox<nim::MessageStatusChangedResult> changes(ctl);
    MsgLog::RegStatusChangedCb([&](const nim::MessageStatusChangedResult& r) { changes.push(r); });
    const std::string sent =
        nim::Talk::MakeTextMsgJson("echo", 0, "{to-echo}", "hello", nim::IMMessageOptions(), 0);
    // Checked before sending, so the later true must come from the echo having read the message.
    EXPECT_FALSE(MsgLog::QueryBeReaded(sent));
    // Sent with no callback. The echo's read report arrives through the registered status
    // callback.
    nim::Talk::SendMsg(sent, "", nullptr);
    ASSERT_TRUE(changes.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());  // the echo's answer too

    Inbox<Query> all(ctl);
    ASSERT_TRUE(MsgLog::QueryMsg("echo", 0, 20, 0, collect(all)));
    ASSERT_TRUE(all.waitFor(1));
    nim::QueryMsglogResult log;
    ASSERT_TRUE(nim::ParseMsglogs(all.items()[0].result, log));
    // Newest first: the echo's answer, then the message sent.
    ASSERT_EQ(log.msglogs.size(), 2u);
    const nim::IMMessage answer = log.msglogs.front();
    const nim::IMMessage mine = log.msglogs.back();
    EXPECT_EQ(answer.senderAccid, "echo");
    EXPECT_EQ(answer.content, "hello");
    EXPECT_EQ(mine.clientMsgId, "{to-echo}");
    EXPECT_EQ(mine.status, 7);
    EXPECT_GT(answer.timetag, mine.timetag);

    const auto change = changes.items()[0];
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(change.rescode, 200);
    ASSERT_EQ(change.results.size(), 1u);
    EXPECT_EQ(change.results.front().status, 7);
    EXPECT_EQ(change.results.front().talkId, "echo");
    // The read report points at the sent message by its timetag.
    EXPECT_EQ(change.results.front().msgTimetag, mine.timetag);
    EXPECT_TRUE(MsgLog::QueryBeReaded(sent));

    // The limit is honoured, the anchor leaves out what is not older.
    Inbox<Query> limited(ctl);
    // A limit of 1 returns only the newest message. An anchor at the answer's timetag leaves the
    // answer out, so only the older sent message comes back.
    ASSERT_TRUE(MsgLog::QueryMsg("echo", 0, 1, 0, collect(limited)));
    ASSERT_TRUE(MsgLog::QueryMsg("echo", 0, 20, answer.timetag, collect(limited)));
    ASSERT_TRUE(limited.waitFor(2));
    nim::QueryMsglogResult one, older;
    ASSERT_TRUE(nim::ParseMsglogs(limited.items()[0].result, one));
    ASSERT_TRUE(nim::ParseMsglogs(limited.items()[1].result, older));
    ASSERT_EQ(one.msglogs.size(), 1u);
    EXPECT_EQ(one.msglogs.front().clientMsgId, answer.clientMsgId);
    ASSERT_EQ(older.msglogs.size(), 1u);
    EXPECT_EQ(older.msglogs.front().clientMsgId, "{to-echo}");

    // The echo's answer is found by its id; an unknown id gives the default message.
    Inbox<std::tuple<int, std::string, nim::IMMessage>> byId(ctl);
    auto onById = [&](int code, const std::string& id, const nim::IMMessage& msg) {
        byId.push({code, id, msg});
    };
    ASSERT_TRUE(MsgLog::QueryMsgById(answer.clientMsgId, onById));
    // An unknown id still gets a callback: code 404, its own id, and a default message, whose type
    // reads 1000.
    ASSERT_TRUE(MsgLog::QueryMsgById("{nobody}", onById));
    ASSERT_TRUE(byId.waitFor(2));
    EXPECT_EQ(std::get<0>(byId.items()[0]), 200);
    EXPECT_EQ(std::get<2>(byId.items()[0]).content, "hello");
    EXPECT_EQ(std::get<0>(byId.items()[1]), 404);
    EXPECT_EQ(std::get<1>(byId.items()[1]), "{nobody}");
    EXPECT_EQ(std::get<2>(byId.items()[1]).type, 1000);
}

class ImportTest : public MsgLogTest {
protected:
    struct Event {
        char kind;  // 'p' progress, 'r' result
        std::int64_t a;
        std::int64_t b;
        long copies;  // live copies of the two functions during the call
    };
};

// Two messages are inserted, exported to a file and deleted, then imported back from that file.
// Progress and result are tracked, along with how many copies of the functions are alive at each
// call.
TEST_F(ImportTest, ProgressComesBeforeTheResultAndBothCopiesGoAfterIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("msg.db").toStdString();
    for (const char* id : {"{one}", "{two}"}) {
        // A null callback is accepted for insertion.
        ASSERT_TRUE(
            MsgLog::InsertMsglog("bob", message(id, "bob", id, 1577836800000LL), false, nullptr));
    }
    Inbox<int> exported(ctl);
    ASSERT_TRUE(MsgLog::ExportDb(path, [&](int code) { exported.push(code); }));
    ASSERT_TRUE(exported.waitFor(1));
    EXPECT_EQ(exported.items()[0], 200);
    // The log is emptied so the closing query proves the two messages came back from the file.
    ASSERT_TRUE(MsgLog::DeleteAll(false, nullptr));
    ASSERT_TRUE(ctl.waitIdle());

    // The callbacks wait until the test's own functions are gone, so that the
    // count they take is that of the binding's copies alone.
    auto alive = std::make_shared<int>(0);
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    Inbox<Event> events(ctl);
    {
        MsgLog::DBFunctionCallback result = [alive, started, &events](int code) {
            // Blocks the runtime's thread until the test releases go, which it does only after its
            // own functions are destroyed.
            started.wait();
            events.push({'r', code, 0, alive.use_count()});
        };
        MsgLog::ImportDbPrgCallback progress = [alive, started, &events](std::int64_t a,
                                                                         std::int64_t b) {
            started.wait();
            events.push({'p', a, b, alive.use_count()});
        };
        ASSERT_TRUE(MsgLog::ImportDb(path, result, progress, "ext"));
    }
    // The local result and progress functions are gone by now, so the counts taken in the
    // callbacks are the test's handle plus the binding's copies.
    go.set_value();
    ASSERT_TRUE(events.waitFor(3));
    ASSERT_TRUE(ctl.waitIdle());
    const auto got = events.items();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, 'p');
    // Progress counts through the two imported messages, one of two and then two.
    EXPECT_EQ(got[0].a, 1);
    EXPECT_EQ(got[0].b, 2);
    EXPECT_EQ(got[1].kind, 'p');
    EXPECT_EQ(got[1].a, 2);
    EXPECT_EQ(got[2].kind, 'r');
    EXPECT_EQ(got[2].a, 200);
    // The test's handle plus the result block's and the progress copy's.
    for (const auto& event : got) {
        EXPECT_EQ(event.copies, 3);
    }
    // Both copies are released after the result, not after the last progress.
    EXPECT_EQ(alive.use_count(), 1);
    EXPECT_TRUE(events.allOnRuntimeThread());

    const Json::Value calls = ctl.calls("nim_msglog_import_db_async");
    ASSERT_EQ(calls.size(), 1u);
    // All four flags are true because both functions were given. Slots 3 and 5 are the two
    // user-data pointers.
    EXPECT_EQ(calls[0], nim::ParseJsonText("[\"" + path + "\",\"ext\",true,true,true,true]"));

    Inbox<Query> back(ctl);
    ASSERT_TRUE(MsgLog::QueryMsg("bob", 0, 20, 0, collect(back)));
    ASSERT_TRUE(back.waitFor(1));
    nim::QueryMsglogResult log;
    ASSERT_TRUE(nim::ParseMsglogs(back.items()[0].result, log));
    EXPECT_EQ(log.msglogs.size(), 2u);
}

TEST_F(ImportTest, AProgressCopyWithoutAResultFunctionIsReleasedWithTheResult) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("empty.db").toStdString();
    // Writes a file for the import to read. A null callback is accepted.
    ASSERT_TRUE(MsgLog::ExportDb(path, nullptr));
    ASSERT_TRUE(ctl.waitIdle());

    auto alive = std::make_shared<int>(0);
    std::atomic<int> progress{0};
    ASSERT_TRUE(MsgLog::ImportDb(path, nullptr,
                                 [alive, &progress](std::int64_t, std::int64_t) { ++progress; }));
    ASSERT_TRUE(ctl.waitIdle());
    // With no result function, the progress copy still goes when the result comes, not after the
    // last progress.
    EXPECT_EQ(alive.use_count(), 1);
    const Json::Value calls = ctl.calls("nim_msglog_import_db_async");
    ASSERT_EQ(calls.size(), 1u);
    // Slot 3 is set although no result function was given.
    EXPECT_TRUE(calls[0][3].asBool());  // a block carries the progress copy
    EXPECT_TRUE(calls[0][5].asBool());

    // Neither function: both user data null.
    ASSERT_TRUE(MsgLog::ImportDb(path, nullptr, nullptr));
    ASSERT_TRUE(ctl.waitIdle());
    const Json::Value second = ctl.calls("nim_msglog_import_db_async")[1];
    EXPECT_FALSE(second[3].asBool());
    EXPECT_FALSE(second[5].asBool());
}

TEST_F(ImportTest, AMissingFunctionReleasesBothCopiesAtOnce) {
    loadLean();
    auto alive = std::make_shared<int>(0);
    testing::internal::CaptureStdout();
    // Unlike the receipt queries, ImportDb still answers true when its function is missing, after
    // printing the name.
    EXPECT_TRUE(MsgLog::ImportDb(
        "/tmp/none.db", [alive](int) {}, [alive](std::int64_t, std::int64_t) {}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_msglog_import_db_async ] not found \n");
    // Both copies are already released, since no progress or result can ever come.
    EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
