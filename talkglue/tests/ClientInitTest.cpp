// Start-up and clean-up of the IM client against the stand-in runtime loaded
// from disk, as the facade does it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Collector.h"
#include "NimControl.h"
#include "sdk/Client.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"

namespace {

using nim::Client;
using nim::ClientInitConfig;
using Clock = std::chrono::steady_clock;

// The settings text of a default record for the key "app-key".
const char kDefaultSettings[] =
    R"({"app_key":"app-key","global_config":{"animated_image_thumbnail_enabled":false,)"
    R"("caching_markread_count":10,"caching_markread_enabled":false,)"
    R"("caching_markread_time":1000,"client_antispam":false,"db_encrypt_key":"",)"
    R"("enable_user_datafile_backup":true,"enable_user_datafile_defrestoreproc":false,)"
    R"("enable_user_datafile_restore":false,"login_retry_max_times":0,)"
    R"("need_update_lbs_befor_relogin":false,"preload_attach":true,)"
    R"("preload_image_name_template":"thumb_","preload_image_quality":-1,)"
    R"("preload_image_resize":"","reset_unread_count_when_recall":false,"sdk_log_level":5,)"
    R"("sync_session_ack":true,"team_msg_ack":false,"team_notification_unread_count":false,)"
    R"("use_https":false,"user_datafile_localbackup_folder":""}})";

// Fixture for every test here: SetUp requires the runtime library to have loaded and resets
// NimControl, while TearDown waits for the runtime's pending work and then cleans up only if a
// client instance is still alive, so a test that stops early does not hand a live instance to the
// next one.
class ClientInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, since every test below needs the loaded
        // runtime.
        ASSERT_TRUE(ctl.loaded());
        // Counts such as one nim_client_init per Init assume each test starts with no recorded
        // calls and no scripted replies left over from the one before.
        ctl.reset();
    }
    void TearDown() override {
        // Waiting first lets callbacks still pending from this test finish before the client is
        // torn down.
        ctl.waitIdle();
        // Several tests end with the instance already gone, after Cleanup2 or their own Cleanup,
        // so cleanup runs only when one remains.
        if (nim::SDKInstance::Instance()) {
            Client::Cleanup("");
        }
    }

    // The settings text of the last "nim_client_init".
    std::string sentSettings() {
        // Each entry of calls is one recorded call, an array of its arguments; the settings text
        // is the third, after the data folder.
        const Json::Value calls = ctl.calls("nim_client_init");
        // With no call recorded the result is empty text, which avoids indexing calls.size() - 1
        // on an empty array and makes the later parse or comparison fail instead.
        return calls.empty() ? std::string() : calls[calls.size() - 1][2].asString();
    }

    // Steady clock, so the Cleanup2 timing bounds are not skewed by changes to the system clock.
    static double secondsSince(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Drives the runtime for these tests: scripts its replies, reads recorded calls and counts,
    // and waits for it to go idle.
    NimControl ctl;
};

// A default record must produce kDefaultSettings byte for byte: 22 global_config members, keys in
// ascending order, no spaces, and neither private_server_setting nor server_conf_file_path.
TEST_F(ClientInitTest, DefaultRecordSendsTheFullGlobalConfigOnOneLine) {
    // The third argument is the folder the runtime is loaded from; empty text uses the usual one,
    // while other tests pass a missing folder or the lean runtime's folder.
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    const Json::Value calls = ctl.calls("nim_client_init");
    // Exactly one call: Init sends the settings once.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].asString(), "data/");
    EXPECT_EQ(calls[0][1].asString(), "");
    EXPECT_EQ(calls[0][2].asString(), kDefaultSettings);
}

// Each case changes one part of a fresh record and checks the shape of the settings Init sends,
// then cleans up so the next case starts a new instance.
TEST_F(ClientInitTest, SettingsShapeFollowsTheRecord) {
    struct Case {
        const char* name;
        std::function<void(ClientInitConfig&)> change;
        // 22 by default; the private-server flag adds is_upload_statistics_data, giving 23.
        unsigned globalMembers;
        bool privateServer;
        const char* serverConfPath;  // null: absent
    };
    // The last case sets private-server values without use_private_server_ and expects none of
    // them to be sent.
    const Case cases[] = {
        {"default", [](ClientInitConfig&) {}, 22, false, nullptr},
        {"unsent integer", [](ClientInitConfig& c) { c.reserved_int_ = 99; }, 22, false, nullptr},
        {"server configuration file",
         [](ClientInitConfig& c) { c.server_conf_file_path_ = "/etc/nim/server.conf"; }, 22, false,
         "/etc/nim/server.conf"},
        {"private server", [](ClientInitConfig& c) { c.use_private_server_ = true; }, 23, true,
         nullptr},
        {"private server settings without the flag",
         [](ClientInitConfig& c) {
             c.lbs_ = "lbs";
             c.is_upload_statistics_data_ = false;
         },
         22, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientInitConfig config;
        c.change(config);
        ASSERT_TRUE(Client::Init("app-key", "data/", "", config));
        // sentSettings reads the last recorded call, which is this case's own since each case
        // makes one Init.
        const std::string text = sentSettings();
        Json::Value root;
        // Parsing first means the member checks below work on the tree; text that does not parse
        // stops this case.
        ASSERT_TRUE(nim::ParseJsonValue(text, root));
        // One line, no spaces, members in ascending key order.
        EXPECT_EQ(text, nim::WriteJsonCompact(root));
        // These hold even if WriteJsonCompact itself wrote newlines or spaces, and they work
        // because no value in these cases contains a space.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.find(' '), std::string::npos);

        EXPECT_EQ(root["app_key"].asString(), "app-key");
        EXPECT_EQ(root["global_config"].size(), c.globalMembers);
        // private_server_setting and the upload flag in global_config appear together, and only
        // when use_private_server_ is set.
        EXPECT_EQ(root.isMember("private_server_setting"), c.privateServer);
        EXPECT_EQ(root["global_config"].isMember("is_upload_statistics_data"), c.privateServer);
        EXPECT_EQ(root.isMember("server_conf_file_path"), c.serverConfPath != nullptr);
        if (c.serverConfPath) {
            EXPECT_EQ(root["server_conf_file_path"].asString(), c.serverConfPath);
        }
        // Top-level member count, for example 2 + 1 + 0 = 3 for the private-server case: app_key,
        // global_config and private_server_setting.
        EXPECT_EQ(root.size(), 2u + (c.privateServer ? 1 : 0) + (c.serverConfPath ? 1 : 0));
        // reserved_int_ = 99 must leave the text equal to the default, which shows that field is
        // not sent.
        if (std::string(c.name) == "default" || std::string(c.name) == "unsent integer") {
            EXPECT_EQ(text, kDefaultSettings);
        }
        Client::Cleanup("");
    }
}

// With the private-server flag on, every private-server field set below appears under
// private_server_setting with its own key.
TEST_F(ClientInitTest, PrivateServerSettingsCarryEveryField) {
    ClientInitConfig config;
    config.use_private_server_ = true;
    config.is_upload_statistics_data_ = false;
    config.lbs_ = "https://lbs.example/lbs";
    config.nos_lbs_ = "https://lbs.example/nos";
    config.link_ = "link.example:8080";
    config.nos_uploader_ = "https://up.example";
    config.nos_uploader_host_ = "up.example";
    config.module_ = "a1b2c3";
    config.version_ = 7;
    config.nos_downloader_ = "{bucket}.dl.example/{object}";
    config.nos_accelerate_host_ = "acc.example";
    config.nos_accelerate_ = "{bucket}.acc.example/{object}";
    config.nt_server_ = "https://nt.example";
    // Larger than 2147483647, the largest 32-bit signed value, so reading it back with asUInt at
    // the end tells whether it was written unsigned.
    config.caching_markread_time_ = 4000000000u;
    ASSERT_TRUE(Client::Init("app-key", "data/", "", config));

    Json::Value root;
    ASSERT_TRUE(nim::ParseJsonValue(sentSettings(), root));
    const Json::Value& server = root["private_server_setting"];
    // Eleven members, one for each private-server field set above; is_upload_statistics_data goes
    // to global_config instead.
    EXPECT_EQ(server.size(), 11u);
    EXPECT_EQ(server["lbs"].asString(), config.lbs_);
    EXPECT_EQ(server["nos_lbs"].asString(), config.nos_lbs_);
    EXPECT_EQ(server["link"].asString(), config.link_);
    EXPECT_EQ(server["nos_uploader"].asString(), config.nos_uploader_);
    EXPECT_EQ(server["nos_uploader_host"].asString(), config.nos_uploader_host_);
    EXPECT_EQ(server["module"].asString(), config.module_);
    // version must arrive as a JSON integer, not as text.
    EXPECT_TRUE(server["version"].isInt());
    EXPECT_EQ(server["version"].asInt(), 7);
    EXPECT_EQ(server["nos_downloader"].asString(), config.nos_downloader_);
    EXPECT_EQ(server["nos_accelerate_host"].asString(), config.nos_accelerate_host_);
    EXPECT_EQ(server["nos_accelerate"].asString(), config.nos_accelerate_);
    EXPECT_EQ(server["nt_server"].asString(), config.nt_server_);
    // The flag must be a JSON boolean; a missing member would read as null and fail here.
    EXPECT_TRUE(root["global_config"]["is_upload_statistics_data"].isBool());
    EXPECT_FALSE(root["global_config"]["is_upload_statistics_data"].asBool());
    // An unsigned setting keeps its full range.
    EXPECT_EQ(root["global_config"]["caching_markread_time"].asUInt(), 4000000000u);
}

// Init keeps its record, read back through GetCurrentConfig, only when the runtime library loaded;
// the kept record outlives Cleanup.
TEST_F(ClientInitTest, KeepsTheRecordOnlyOnceTheLibraryLoaded) {
    ClientInitConfig config;
    config.db_encrypt_key_ = "first";
    config.login_retry_max_times_ = 5;
    ASSERT_TRUE(Client::Init("app-key", "data/", "", config));
    EXPECT_EQ(Client::GetCurrentConfig().db_encrypt_key_, "first");
    EXPECT_EQ(Client::GetCurrentConfig().login_retry_max_times_, 5);
    Client::Cleanup("");

    // No library: false, silently, and nothing sent or kept.
    config.db_encrypt_key_ = "second";
    testing::internal::CaptureStdout();
    // The folder holds no runtime, so Init fails before anything reaches the runtime and prints
    // nothing.
    EXPECT_FALSE(Client::Init("app-key", "data/", "/no/such/folder/", config));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Only the first Init is recorded.
    EXPECT_EQ(ctl.count("nim_client_init"), 1);
    // Neither Cleanup nor the failed Init replaced the kept record.
    EXPECT_EQ(Client::GetCurrentConfig().db_encrypt_key_, "first");
}

// A runtime answering nim_client_init with false makes Init return false, yet the record is kept
// and the library stays loaded; only DoCallbackHook reports false until an accepted Init.
TEST_F(ClientInitTest, RefusedInitKeepsTheLibraryButNotTheDoCallbackHook) {
    Json::Value refuse;
    refuse["result"] = false;
    // The scripted result member becomes nim_client_init's answer, as the false from Init below
    // shows.
    ctl.script("nim_client_init", refuse);
    ClientInitConfig config;
    config.db_encrypt_key_ = "refused";
    EXPECT_FALSE(Client::Init("app-key", "data/", "", config));
    EXPECT_EQ(Client::GetCurrentConfig().db_encrypt_key_, "refused");
    EXPECT_FALSE(nim::SDKInstance::DoCallbackHook());
    // Symbols still resolve, so the refusal did not unload the library.
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
    Client::Cleanup("");

    // Same record, accepted this time, and the hook now reports true.
    EXPECT_TRUE(Client::Init("app-key", "data/", "", config));
    EXPECT_TRUE(nim::SDKInstance::DoCallbackHook());
}

// After Cleanup the instance, the hook and symbol lookup are all gone; the next Init loads again
// and every function name is looked up anew.
TEST_F(ClientInitTest, InitAfterCleanupLoadsAgainAndResolvesAfresh) {
    Collector<int> codes;
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    nim::SDKInstance* first = nim::SDKInstance::Instance();
    ASSERT_NE(first, nullptr);
    // Waiting for the answer shows nim_client_logout was resolved and called on the first runtime.
    Client::Logout(1, [&](nim::NIMResCode code) { codes.add(code); });
    ASSERT_TRUE(codes.waitFor(1));

    Client::Cleanup("bye");
    EXPECT_EQ(nim::SDKInstance::Instance(), nullptr);
    // After cleanup the hook and symbol lookup both report nothing.
    EXPECT_FALSE(nim::SDKInstance::DoCallbackHook());
    EXPECT_EQ(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
    // The text given to Cleanup reaches nim_client_cleanup as its first argument.
    const Json::Value cleanups = ctl.calls("nim_client_cleanup");
    ASSERT_EQ(cleanups.size(), 1u);
    EXPECT_EQ(cleanups[0][0].asString(), "bye");

    // The lean runtime lacks the logout: the name found before is asked again.
    ASSERT_TRUE(
        Client::Init("app-key", "data/", NimControl::binDir() + "lean/", ClientInitConfig()));
    ASSERT_NE(nim::SDKInstance::Instance(), nullptr);
    testing::internal::CaptureStdout();
    // No callback follows this call: the final list holds just the two 200s, from the first and
    // third runtimes.
    Client::Logout(1, [&](nim::NIMResCode code) { codes.add(code); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_client_logout ] not found \n");
    Client::Cleanup("");

    // Back on the usual runtime, nim_client_logout resolves again and answers.
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    Client::Logout(1, [&](nim::NIMResCode code) { codes.add(code); });
    ASSERT_TRUE(codes.waitFor(2));
    EXPECT_EQ(codes.values(), (std::vector<int>{200, 200}));
    // Two: the lean runtime's Init does not appear in this record.
    EXPECT_EQ(ctl.count("nim_client_init"), 2);
}

// Cleanup2 waits for the runtime to report that cleanup ended, returning true when the report
// comes and false when it never does; either way the instance is gone afterwards.
TEST_F(ClientInitTest, Cleanup2ReportsTheRuntimesEndAndStartsAfreshEachTime) {
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    auto start = Clock::now();
    // The report arrives promptly here, well within 2 seconds.
    EXPECT_TRUE(Client::Cleanup2("ext"));
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(nim::SDKInstance::Instance(), nullptr);
    const Json::Value calls = ctl.calls("nim_client_cleanup2");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0][0].asBool());  // the callback
    EXPECT_EQ(calls[0][1].asString(), "ext");

    // A runtime that never reports: the caller is let go, with false.
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    Json::Value silent;
    // An empty list of replies: the runtime never calls back.
    silent["replies"] = Json::Value(Json::arrayValue);
    ctl.script("nim_client_cleanup2", silent);
    start = Clock::now();
    EXPECT_FALSE(Client::Cleanup2(""));
    // At least 2.5 seconds shows Cleanup2 waited; under 6 shows the wait is bounded.
    EXPECT_GE(secondsSince(start), 2.5);
    EXPECT_LT(secondsSince(start), 6.0);
    EXPECT_EQ(nim::SDKInstance::Instance(), nullptr);
}

// A report arriving after Cleanup2 gave up must not be taken as the answer to a later Cleanup2.
TEST_F(ClientInitTest, Cleanup2IgnoresAReportThatCameTooLate) {
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    Json::Value late;
    // The single reply is delayed 4000 ms, and the false result shows Cleanup2 stopped waiting
    // before it came.
    late["replies"][0]["delay_ms"] = 4000;
    ctl.script("nim_client_cleanup2", late);
    EXPECT_FALSE(Client::Cleanup2(""));
    ASSERT_TRUE(ctl.waitIdle(5000));  // the late report has come

    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    Json::Value silent;
    silent["replies"] = Json::Value(Json::arrayValue);
    ctl.script("nim_client_cleanup2", silent);
    // With a silent runtime this must still be false; true here would mean the earlier late report
    // was counted.
    EXPECT_FALSE(Client::Cleanup2(""));
}

// Without nim_client_cleanup2 in the runtime, Cleanup2 prints the missing name, returns false at
// once without waiting, and still drops the instance.
TEST_F(ClientInitTest, Cleanup2WithoutTheFunctionReturnsAtOnce) {
    ASSERT_TRUE(
        Client::Init("app-key", "data/", NimControl::binDir() + "lean/", ClientInitConfig()));
    const auto start = Clock::now();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Client::Cleanup2(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_client_cleanup2 ] not found \n");
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_EQ(nim::SDKInstance::Instance(), nullptr);
}

// Login state and version are passed through from the runtime's answers; in the lean runtime each
// missing function gives 0 or empty text and prints one message.
TEST_F(ClientInitTest, LoginStateAndVersionComeFromTheRuntime) {
    ASSERT_TRUE(Client::Init("app-key", "data/", "", ClientInitConfig()));
    EXPECT_EQ(Client::GetLoginState("state-ext"), 3);  // the stand-in's "logged out"
    // The text given to GetLoginState is the call's first argument.
    EXPECT_EQ(ctl.calls("nim_client_get_login_state")[0][0].asString(), "state-ext");
    Json::Value state;
    state["result"] = 1;
    ctl.script("nim_client_get_login_state", state);
    EXPECT_EQ(Client::GetLoginState(""), 1);

    EXPECT_EQ(Client::GetVersion(), "1.0.0-standin");
    Json::Value none;
    // A null version reply reads as empty text.
    none["result"] = Json::Value::null;
    ctl.script("nim_client_version", none);
    EXPECT_EQ(Client::GetVersion(), "");
    // The runtime's own text is not given back.
    EXPECT_EQ(ctl.count("nim_global_free_str_buf"), 0);
    Client::Cleanup("");

    ASSERT_TRUE(
        Client::Init("app-key", "data/", NimControl::binDir() + "lean/", ClientInitConfig()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Client::GetLoginState(""), 0);
    EXPECT_EQ(Client::GetVersion(), "");
    // One message per missing function, in call order.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_client_get_login_state ] not found \n"
              "function [ nim_client_version ] not found \n");
}

}  // namespace
