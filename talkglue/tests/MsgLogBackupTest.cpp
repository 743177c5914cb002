// Backup of the message log to the server and its restoration, against the real
// stand-in runtime: what the runtime is handed, the calls it makes back through
// the option block, and how long the binding's copy of the option lives.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "RuntimeFixture.h"
#include "sdk/BackupExportOption.h"
#include "sdk/BackupImportOption.h"
#include "sdk/BackupTrampolines.h"
#include "sdk/MsgLog.h"

namespace {

using nim::MsgLog;
using ExportTrampolines = nim::detail::BackupTrampolines<MsgLog::BackupExportOption>;
using ImportTrampolines = nim::detail::BackupTrampolines<MsgLog::BackupImportOption>;

const char* const kExport = "nim_export_backup_to_remote";
const char* const kImport = "nim_import_backup_from_remote";

template <class P>
Json::UInt64 address(P p) {
    return Json::UInt64(reinterpret_cast<std::uintptr_t>(p));
}

// What a caller might leave in a slot that the binding fills.
char* decoyText(const char*, void*) {
    return nullptr;
}
void decoyState(int, int, void*) {}

std::string fixed(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// A step of the runtime's run, for script / fire.
Json::Value step(const char* key, const Json::Value& value) {
    Json::Value reply;
    reply["json"][key] = value;
    return reply;
}

Json::Value steps(std::initializer_list<Json::Value> list) {
    Json::Value script;
    script["replies"] = Json::Value(Json::arrayValue);
    for (const auto& s : list) {
        script["replies"].append(s);
    }
    return script;
}

// A run that waits for steps fired at it.
Json::Value waiting() {
    return steps({});
}

nim::IMMessage message(const std::string& clientMsgId, const std::string& to, std::int64_t time) {
    nim::IMMessage msg;
    msg.clientMsgId = clientMsgId;
    msg.receiverAccid = to;
    msg.type = 0;
    msg.content = "body of " + clientMsgId;
    msg.timetag = time;
    return msg;
}

class MsgLogBackupTest : public RuntimeFixture {
protected:
    // Every user function notes its call here and checks that it got the
    // caller's user data, not the address of the binding's copy.
    void note(const std::string& event, void* userData) {
        if (userData != &user) {
            ++wrongUserData;
        }
        events.push(event);
    }

    // Export functions: the one-text function seals, the two-text function puts
    // the sealed pack on the shelf and answers its location; the filter leaves
    // out the message `leaveOut`. Each captures `alive`.
    MsgLog::BackupExportOption exportOption(const std::string& leaveOut = "") {
        MsgLog::BackupExportOption option;
        option.block.userData = &user;
        option.optionText = "to the shelf";
        option.oneTextFn = [this, a = alive](const std::string& text, void* ud) {
            note("one", ud);
            seen = text;
            return "sealed:" + text;
        };
        option.twoTextFn = [this, a = alive](const std::string& first, const std::string& second,
                                             void* ud) {
            note("two " + second, ud);
            shelf["loc-1"] = first;
            return std::string("loc-1");
        };
        option.messageFilter = [this, leaveOut, a = alive](const nim::IMMessage& msg, void* ud) {
            note("filter " + msg.clientMsgId, ud);
            return msg.clientMsgId == leaveOut;
        };
        option.progressFn = [this, a = alive](int first, float progress, void* ud) {
            note("progress " + std::to_string(first) + " " + fixed(progress), ud);
        };
        option.stateFn = [this, a = alive](int first, int state, void* ud) {
            note("state " + std::to_string(first) + " " + std::to_string(state), ud);
        };
        return option;
    }

    // Import functions: the one-text function fetches from the shelf, the
    // two-text function opens what export sealed.
    MsgLog::BackupImportOption importOption() {
        MsgLog::BackupImportOption option;
        option.block.userData = &user;
        option.oneTextFn = [this, a = alive](const std::string& location, void* ud) {
            note("one " + location, ud);
            return shelf[location];
        };
        option.twoTextFn = [this, a = alive](const std::string& sealed, const std::string& location,
                                             void* ud) {
            note("two " + location, ud);
            const std::string prefix = "sealed:";
            return sealed.compare(0, prefix.size(), prefix) == 0 ? sealed.substr(prefix.size())
                                                                 : std::string();
        };
        option.progressFn = [this, a = alive](int first, float progress, void* ud) {
            note("progress " + std::to_string(first) + " " + fixed(progress), ud);
        };
        option.stateFn = [this, a = alive](int first, int state, void* ud) {
            note("state " + std::to_string(first) + " " + std::to_string(state), ud);
        };
        return option;
    }

    // Copies of the user functions alive besides the test's own handle.
    long copies() const { return alive.use_count() - 1; }

    void insert(const nim::IMMessage& msg) {
        Inbox<int> done(ctl);
        ASSERT_TRUE(
            MsgLog::InsertMsglog(msg.receiverAccid, msg, false,
                                 [&done](int code, const std::string&) { done.push(code); }));
        ASSERT_TRUE(done.waitFor(1));
        ASSERT_EQ(done.items()[0], 200);
    }

    std::vector<std::string> logged(const std::string& account) {
        Inbox<std::string> result(ctl);
        EXPECT_TRUE(MsgLog::QueryMsg(
            account, 0, 10, 0,
            [&result](int, const std::string&, int, const std::string& r) { result.push(r); }));
        EXPECT_TRUE(result.waitFor(1));
        std::vector<std::string> ids;
        Json::Value value;
        Json::Reader().parse(result.items()[0], value);
        for (const auto& msg : value["content"]) {
            ids.push_back(msg["client_msg_id"].asString());
        }
        return ids;
    }

    int user = 0;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    Inbox<std::string> events{ctl};
    std::atomic<int> wrongUserData{0};
    // Touched only by the user functions, on the runtime's thread, and by the
    // test once the runtime is idle.
    std::string seen;
    std::map<std::string, std::string> shelf;
};

TEST_F(MsgLogBackupTest, ExportBlockCarriesTheBindingsFunctionsAndItsCopy) {
    ctl.script(kExport, waiting());
    {
        MsgLog::BackupExportOption option = exportOption();
        // Whatever the caller left in the other slots is replaced.
        option.block.oneText = &decoyText;
        option.block.optionText = "not this";
        ASSERT_TRUE(MsgLog::ExportBackupToRemote(option));
        // The caller's record is left as it was.
        EXPECT_EQ(option.block.oneText, &decoyText);
        EXPECT_EQ(option.block.userData, &user);
        EXPECT_FALSE(option.valid);
        EXPECT_EQ(option.keptUserData, nullptr);
    }
    const Json::Value calls = ctl.calls(kExport);
    ASSERT_EQ(calls.size(), 1u);
    const Json::Value& block = calls[0];
    ASSERT_EQ(block.size(), 8u);
    EXPECT_EQ(block[0].asUInt64(), address(&ExportTrampolines::OneText));
    EXPECT_EQ(block[1].asUInt64(), address(&ExportTrampolines::TwoText));
    EXPECT_EQ(block[2].asString(), "to the shelf");
    EXPECT_EQ(block[3].asUInt64(), address(&ExportTrampolines::Progress));
    EXPECT_EQ(block[4].asUInt64(), address(&ExportTrampolines::State));
    EXPECT_EQ(block[5].asUInt64(), address(&nim::detail::BackupMessageFilter));
    EXPECT_EQ(block[6].asUInt64(), address(&nim::detail::ReleaseBackupBuffer));
    // The user-data slot holds the binding's copy, which keeps the user functions.
    EXPECT_NE(block[7].asUInt64(), 0u);
    EXPECT_NE(block[7].asUInt64(), address(&user));
    EXPECT_EQ(copies(), 5);

    // The copy answers the runtime with the caller's functions and user data.
    ASSERT_TRUE(ctl.fire(kExport, step("progress", 0.5)));
    ASSERT_TRUE(ctl.fire(kExport, step("state", 5)));
    ASSERT_TRUE(events.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(events.items(), (std::vector<std::string>{"progress 0 0.50", "state 0 5"}));
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(wrongUserData, 0);
    EXPECT_TRUE(events.allOnRuntimeThread());
}

TEST_F(MsgLogBackupTest, ImportBlockCarriesTheBindingsFunctionsAndItsCopy) {
    ctl.script(kImport, waiting());
    {
        MsgLog::BackupImportOption option = importOption();
        option.block.state = &decoyState;
        ASSERT_TRUE(MsgLog::ImportBackupFromRemote(option));
    }
    const Json::Value calls = ctl.calls(kImport);
    ASSERT_EQ(calls.size(), 1u);
    const Json::Value& block = calls[0];
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(block[0].asUInt64(), address(&ImportTrampolines::OneText));
    EXPECT_EQ(block[1].asUInt64(), address(&ImportTrampolines::TwoText));
    EXPECT_EQ(block[2].asUInt64(), address(&ImportTrampolines::Progress));
    EXPECT_EQ(block[3].asUInt64(), address(&ImportTrampolines::State));
    EXPECT_EQ(block[4].asUInt64(), address(&nim::detail::ReleaseBackupBuffer));
    EXPECT_NE(block[5].asUInt64(), 0u);
    EXPECT_NE(block[5].asUInt64(), address(&user));
    EXPECT_EQ(copies(), 4);

    ASSERT_TRUE(ctl.fire(kImport, step("state", 6)));
    ASSERT_TRUE(events.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(events.items(), (std::vector<std::string>{"state 1 6"}));
    EXPECT_EQ(wrongUserData, 0);
    EXPECT_EQ(copies(), 0);
}

// The runtime's own course, export then import: every user function in order
// with the converted values, and the log restored from what was put away.
TEST_F(MsgLogBackupTest, ExportThenImportRestoresWhatTheFilterKept) {
    insert(message("m1", "alice", 1000));
    insert(message("m2", "bob", 2000));
    ASSERT_TRUE(MsgLog::ExportBackupToRemote(exportOption("m2")));
    ASSERT_TRUE(events.waitFor(11));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(events.items(),
              (std::vector<std::string>{"state 0 1", "filter m1", "filter m2", "progress 0 0.25",
                                        "state 0 2", "one", "progress 0 0.50", "state 0 3",
                                        "two to the shelf", "progress 0 1.00", "state 0 5"}));
    EXPECT_EQ(copies(), 0);
    // The pack held the one message the filter kept.
    Json::Value pack;
    ASSERT_TRUE(Json::Reader().parse(seen, pack));
    ASSERT_EQ(pack.size(), 1u);
    EXPECT_EQ(pack[0]["client_msg_id"].asString(), "m1");
    // What the runtime got back: the filter's verdicts, then the two texts, each
    // buffer given back and cleared.
    const Json::Value answers = ctl.answers(kExport);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[0]["filter"].asBool());
    EXPECT_TRUE(answers[1]["filter"].asBool());
    EXPECT_EQ(answers[2]["one_text"].asString(), "sealed:" + seen);
    EXPECT_TRUE(answers[2]["cleared"].asBool());
    EXPECT_EQ(answers[3]["two_text"].asString(), "loc-1");
    EXPECT_TRUE(answers[3]["cleared"].asBool());

    ASSERT_TRUE(MsgLog::DeleteAll(false, nullptr));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_TRUE(logged("alice").empty());
    ASSERT_TRUE(MsgLog::ImportBackupFromRemote(importOption()));
    ASSERT_TRUE(events.waitFor(11 + 9));
    ASSERT_TRUE(ctl.waitIdle());
    const std::vector<std::string> all = events.items();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 11, all.end()),
              (std::vector<std::string>{"state 1 1", "one loc-1", "progress 1 0.25", "state 1 2",
                                        "two loc-1", "progress 1 0.50", "state 1 3",
                                        "progress 1 1.00", "state 1 5"}));
    EXPECT_EQ(logged("alice"), (std::vector<std::string>{"m1"}));
    EXPECT_TRUE(logged("bob").empty());
    EXPECT_EQ(wrongUserData, 0);
    EXPECT_TRUE(events.allOnRuntimeThread());
    EXPECT_EQ(copies(), 0);
}

TEST_F(MsgLogBackupTest, CopyLivesUntilAFinalStateHasBeenReported) {
    const struct {
        int state;
        bool final;
    } cases[] = {{4, false}, {-1, false}, {INT_MIN, false}, {0, false},
                 {5, true},  {6, true},   {7, true},        {INT_MAX, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        ctl.reset();
        ctl.script(kExport, waiting());
        const size_t before = events.size();
        ASSERT_TRUE(MsgLog::ExportBackupToRemote(exportOption()));
        ASSERT_EQ(copies(), 5);
        ASSERT_TRUE(ctl.fire(kExport, step("state", c.state)));
        ASSERT_TRUE(ctl.waitIdle());
        // The state function ran in either case, before any release.
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.items().back(), "state 0 " + std::to_string(c.state));
        EXPECT_EQ(copies(), c.final ? 0 : 5);
        // After a final state the runtime has let the run go.
        EXPECT_EQ(ctl.hasHandler(kExport), !c.final);
        if (!c.final) {
            ASSERT_TRUE(ctl.fire(kExport, step("state", 5)));
            ASSERT_TRUE(ctl.waitIdle());
            EXPECT_EQ(copies(), 0);
        }
    }
    EXPECT_EQ(wrongUserData, 0);
}

TEST_F(MsgLogBackupTest, TextsAndFilterConvertWhatTheRuntimePasses) {
    MsgLog::BackupExportOption option = exportOption();
    std::vector<std::string> texts;
    option.oneTextFn = [this, &texts](const std::string& text, void* ud) {
        note("one", ud);
        texts.push_back("[" + text + "]");
        return std::string();
    };
    option.twoTextFn = [this, &texts](const std::string& a, const std::string& b, void* ud) {
        note("two", ud);
        texts.push_back("[" + a + "|" + b + "]");
        return a + b;
    };
    option.messageFilter = [this, &texts](const nim::IMMessage& msg, void* ud) {
        note("filter", ud);
        texts.push_back("[" + msg.clientMsgId + "|" + std::to_string(msg.type) + "|" +
                        std::to_string(msg.timetag) + "]");
        return msg.type == 1000;
    };
    Json::Value both(Json::arrayValue);
    both.append(Json::Value());
    both.append("b");
    Json::Value firstOnly(Json::arrayValue);
    firstOnly.append("a");
    firstOnly.append(Json::Value());
    ctl.script(kExport, steps({step("one_text", Json::Value()), step("one_text", "x"),
                               step("two_text", both), step("two_text", firstOnly),
                               step("filter", "not a message"), step("filter", Json::Value()),
                               step("filter", R"({"client_msg_id":"m7","msg_type":0,"time":9})"),
                               step("release_null", true), step("state", 5)}));
    ASSERT_TRUE(MsgLog::ExportBackupToRemote(option));
    ASSERT_TRUE(events.waitFor(8));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(texts, (std::vector<std::string>{"[]", "[x]", "[|b]", "[a|]", "[|1000|0]",
                                               "[|1000|0]", "[m7|0|9]"}));
    const Json::Value answers = ctl.answers(kExport);
    ASSERT_EQ(answers.size(), 8u);
    // An empty answer is a buffer holding only its terminating zero.
    for (int i : {0, 1}) {
        EXPECT_TRUE(answers[i]["one_text"].isString());
        EXPECT_EQ(answers[i]["one_text"].asString(), "");
        EXPECT_TRUE(answers[i]["cleared"].asBool());
    }
    EXPECT_EQ(answers[2]["two_text"].asString(), "b");
    EXPECT_EQ(answers[3]["two_text"].asString(), "a");
    EXPECT_TRUE(answers[3]["cleared"].asBool());
    EXPECT_TRUE(answers[4]["filter"].asBool());
    EXPECT_TRUE(answers[5]["filter"].asBool());
    EXPECT_FALSE(answers[6]["filter"].asBool());
    // A null buffer given back stays null.
    EXPECT_TRUE(answers[7]["release_null"].asBool());
    EXPECT_EQ(wrongUserData, 0);
}

TEST_F(MsgLogBackupTest, EmptyFunctionsAreNotCalledAndTheCopyStillEnds) {
    MsgLog::BackupExportOption option;
    option.optionText = "x";
    ctl.script(kExport,
               steps({step("one_text", "a"), step("two_text", Json::Value()), step("filter", "{}"),
                      step("progress", 0.5), step("state", 2), step("state", 5)}));
    ASSERT_TRUE(MsgLog::ExportBackupToRemote(option));
    ASSERT_TRUE(ctl.waitIdle());
    const Json::Value answers = ctl.answers(kExport);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["one_text"], Json::Value(""));
    EXPECT_EQ(answers[1]["two_text"], Json::Value(""));
    EXPECT_FALSE(answers[2]["filter"].asBool());
    EXPECT_FALSE(ctl.hasHandler(kExport));
}

TEST_F(MsgLogBackupTest, FailuresEndTheRunAndReleaseTheCopy) {
    // Nothing was put away: the import fails after its first state.
    ASSERT_TRUE(MsgLog::ImportBackupFromRemote(importOption()));
    ASSERT_TRUE(events.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(events.items(), (std::vector<std::string>{"state 1 1", "state 1 7"}));
    EXPECT_EQ(copies(), 0);

    // A failure scripted in the middle of an export.
    ctl.script(kExport, steps({step("state", 1), step("progress", 0.1), step("state", 7),
                               step("state", 3)}));
    ASSERT_TRUE(MsgLog::ExportBackupToRemote(exportOption()));
    ASSERT_TRUE(events.waitFor(5));
    ASSERT_TRUE(ctl.waitIdle());
    const std::vector<std::string> all = events.items();
    // Nothing comes after the final state.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
              (std::vector<std::string>{"state 0 1", "progress 0 0.10", "state 0 7"}));
    EXPECT_EQ(copies(), 0);
}

TEST_F(MsgLogBackupTest, RefusedRequestCallsNothingAndLeavesTheCopyForAFinalState) {
    Json::Value refuse;
    refuse["result"] = false;
    ctl.script(kExport, refuse);
    EXPECT_FALSE(MsgLog::ExportBackupToRemote(exportOption()));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count(kExport), 1);
    EXPECT_EQ(events.size(), 0u);
    EXPECT_FALSE(ctl.hasHandler(kExport));
    // A runtime that refused may still report a final state, which the copy
    // must outlive; the runtime here never will, so this copy stays.
    EXPECT_EQ(copies(), 5);
}

TEST_F(MsgLogBackupTest, CancelReachesTheRunOfItsOwnKind) {
    ctl.script(kExport, waiting());
    ctl.script(kImport, waiting());
    ASSERT_TRUE(MsgLog::ExportBackupToRemote(exportOption()));
    ASSERT_TRUE(MsgLog::ImportBackupFromRemote(importOption()));
    ASSERT_EQ(copies(), 9);

    MsgLog::CancelImportBackup();
    ASSERT_TRUE(events.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_cancel_import_backup_from_remote"), 1);
    EXPECT_EQ(ctl.count("nim_cancel_export_backup_to_remote"), 0);
    EXPECT_EQ(events.items(), (std::vector<std::string>{"state 1 6"}));
    EXPECT_EQ(copies(), 5);
    EXPECT_TRUE(ctl.hasHandler(kExport));

    MsgLog::CancelExportBackup();
    ASSERT_TRUE(events.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_cancel_export_backup_to_remote"), 1);
    EXPECT_EQ(events.items(), (std::vector<std::string>{"state 1 6", "state 0 6"}));
    EXPECT_EQ(copies(), 0);

    // Nothing under way: the runtime is told and answers nothing.
    MsgLog::CancelExportBackup();
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_cancel_export_backup_to_remote"), 2);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(MsgLogBackupTest, MissingFunctionsPrintTheirNameAndKeepNoCopy) {
    loadLean();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MsgLog::ExportBackupToRemote(exportOption()));
    EXPECT_FALSE(MsgLog::ImportBackupFromRemote(importOption()));
    MsgLog::CancelExportBackup();
    MsgLog::CancelImportBackup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_export_backup_to_remote ] not found \n"
              "function [ nim_import_backup_from_remote ] not found \n"
              "function [ nim_cancel_export_backup_to_remote ] not found \n"
              "function [ nim_cancel_import_backup_from_remote ] not found \n");
    // No final state could ever come, so no copy was kept.
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(events.size(), 0u);
}

}  // namespace
