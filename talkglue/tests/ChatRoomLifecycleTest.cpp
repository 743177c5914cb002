// Start and end of the chat-room binding, its loader and global calls, against
// the stand-in chat-room runtime and its lean variant loaded from disk.
#include <gtest/gtest.h>

#include <atomic>

#include "Inbox.h"
#include "NimControl.h"
#include "chatroom/ChatRoom.h"
#include "chatroom/ChatRoomConvert.h"
#include "chatroom/ChatRoomJson.h"
#include "chatroom/ChatRoomPlatformConfig.h"
#include "chatroom/SDKInstance.h"
#include "sdk/SDKInstance.h"

namespace {

using nim_chatroom::ChatRoom;
using nim_chatroom::SDKInstance;

// Fixture that needs both runtime libraries on disk: one beside the program and the lean one in
// its own folder. It does not call Init, so each test picks the folder it loads from. SetUp clears
// both controls' journals and scripts so counts start at zero. TearDown waits until the runtime
// has no pending work, then cleans up; Cleanup with nothing loaded does nothing, so tests whose
// Init failed end the same way.
class ChatRoomLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ASSERT_TRUE(lean.loaded());
        ctl.reset();
        lean.reset();
    }
    void TearDown() override {
        ctl.waitIdle();
        ChatRoom::Cleanup("");
    }

    NimControl ctl{"nim_chatroom.dll"};
    NimControl lean{"lean/nim_chatroom.dll"};
};

// With an empty folder the bare library name is loaded, so the library beside the program answers.
// The empty extension reaches nim_chatroom_init as a single argument that is an empty string, not
// null. No output is expected from a successful load.
TEST_F(ChatRoomLifecycleTest, InitWithEmptyTextsLoadsTheBareNameAndPassesEmptyExtension) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ChatRoom::Init("", ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(SDKInstance::Instance(), nullptr);

    // The library beside the program answered, not the lean one in its own folder.
    const Json::Value inits = ctl.calls("nim_chatroom_init");
    ASSERT_EQ(inits.size(), 1u);
    ASSERT_EQ(inits[0].size(), 1u);
    EXPECT_TRUE(inits[0][0].isString());
    EXPECT_EQ(inits[0][0].asString(), "");
    EXPECT_EQ(lean.count("nim_chatroom_init"), 0);
    // After a successful Init the kept library's names resolve, including ones the test never
    // calls.
    EXPECT_NE(SDKInstance::Resolve("nim_chatroom_exit"), nullptr);

    // The kept docallback hook runs its task on the runtime's thread.
    auto hook = SDKInstance::DoCallbackHook();
    ASSERT_TRUE(hook);
    // Starts at -1 so that a task which never ran (-1) can be told from one that ran on the wrong
    // thread (0).
    std::atomic<int> ran{-1};
    hook([&] { ran = ctl.onRuntimeThread() ? 1 : 0; });
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ran, 1);
}

// A second Init calls the runtime's init again with the new extension but keeps the same instance.
// A task given to the hook reaches nim_sdk_docallback_async exactly once, so the hook is not
// chained or doubled by the second Init.
TEST_F(ChatRoomLifecycleTest, SecondInitReusesTheInstanceAndKeepsOneHook) {
    ASSERT_TRUE(ChatRoom::Init("", ""));
    SDKInstance* first = SDKInstance::Instance();
    ASSERT_TRUE(ChatRoom::Init("", "again"));
    EXPECT_EQ(SDKInstance::Instance(), first);
    const Json::Value inits = ctl.calls("nim_chatroom_init");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[1][0].asString(), "again");

    Inbox<bool> ran;
    SDKInstance::DoCallbackHook()([&] { ran.push(ctl.onRuntimeThread()); });
    ASSERT_TRUE(ran.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ran.items(), std::vector<bool>{true});
    EXPECT_EQ(ctl.count("nim_sdk_docallback_async"), 1);
}

// Loading from the lean folder, which lacks nim_chatroom_get_login_state: the call returns 0 and
// prints one line each time it is made, even though the failed lookup is cached. Cleanup passes
// its text to the lean library, drops the instance and the hook, and empties the name cache. A
// later Init with an empty folder loads the full library, which now answers with both arguments as
// given.
TEST_F(ChatRoomLifecycleTest, MissingFunctionIsAskedAgainAfterCleanupAndInit) {
    ASSERT_TRUE(ChatRoom::Init(NimControl::binDir() + "lean/", ""));
    EXPECT_EQ(lean.count("nim_chatroom_init"), 1);
    EXPECT_EQ(ctl.count("nim_chatroom_init"), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ChatRoom::GetLoginState(7, ""), 0);
    EXPECT_EQ(ChatRoom::GetLoginState(7, ""), 0);
    // The cache remembers the missing name; the message comes with every call.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_chatroom_get_login_state ] not found \n"
              "function [ nim_chatroom_get_login_state ] not found \n");

    ChatRoom::Cleanup("bye");
    EXPECT_EQ(SDKInstance::Instance(), nullptr);
    EXPECT_FALSE(SDKInstance::DoCallbackHook());
    const Json::Value cleanups = lean.calls("nim_chatroom_cleanup");
    ASSERT_EQ(cleanups.size(), 1u);
    EXPECT_EQ(cleanups[0][0].asString(), "bye");
    // Nothing loaded: every name is null again.
    EXPECT_EQ(SDKInstance::Resolve("nim_chatroom_init"), nullptr);

    ASSERT_TRUE(ChatRoom::Init("", ""));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ChatRoom::GetLoginState(7, "x"), 2);  // the stand-in's "not in the room"
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const Json::Value asked = ctl.calls("nim_chatroom_get_login_state");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0].asInt64(), 7);
    EXPECT_EQ(asked[0][1].asString(), "x");
}

// With the lean library every missing function prints one line, in call order, including the
// registration of the enter callback. Enter and EnterWithAnonymity return false, the robot block
// queries return an empty list and a null json, and the enter callback is never invoked.
TEST_F(ChatRoomLifecycleTest, MissingRoomFunctionsReturnFalseAndCallNothingBack) {
    ASSERT_TRUE(ChatRoom::Init(NimControl::binDir() + "lean/", ""));
    testing::internal::CaptureStdout();
    ChatRoom::RegEnterCb(
        [](std::int64_t, nim_chatroom::NIMChatRoomEnterStep, int, const nim_chatroom::ChatRoomInfo&,
           const nim_chatroom::ChatRoomMemberInfo&) { ADD_FAILURE() << "no enter event"; },
        "");
    EXPECT_FALSE(ChatRoom::Enter(1, "data", {}, ""));
    EXPECT_FALSE(ChatRoom::EnterWithAnonymity(1, {}, {}, ""));
    EXPECT_TRUE(ChatRoom::QueryAllRobotsBlock(1, "").empty());
    EXPECT_TRUE(ChatRoom::QueryRobotByAccidBlock(1, "a", "").json.isNull());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_chatroom_reg_enter_cb ] not found \n"
              "function [ nim_chatroom_enter ] not found \n"
              "function [ nim_chatroom_enter_with_anoymity ] not found \n"
              "function [ nim_chatroom_query_all_robots_block ] not found \n"
              "function [ nim_chatroom_query_robot_by_accid_block ] not found \n");
    // Clears the registered enter callback; TearDown only cleans up.
    ChatRoom::UnregisterAllCb();
}

// Neither a folder that does not exist nor one that fails UTF-8 conversion prints anything. Both
// return false, and the empty journal shows the library beside the program was never called.
TEST_F(ChatRoomLifecycleTest, MissingLibraryFailsSilently) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ChatRoom::Init("/no/such/folder/", ""));
    // A folder that is not UTF-8 becomes an empty path, which loads nothing.
    EXPECT_FALSE(ChatRoom::Init("\xC0\x80/", ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The instance stays, with nothing loaded and nothing called.
    EXPECT_NE(SDKInstance::Instance(), nullptr);
    EXPECT_EQ(SDKInstance::Resolve("nim_chatroom_get_login_state"), nullptr);
    EXPECT_FALSE(SDKInstance::DoCallbackHook());
    EXPECT_EQ(ctl.journal().size(), 0u);

    // A later init with the right folder succeeds.
    ASSERT_TRUE(ChatRoom::Init("", ""));
    EXPECT_EQ(ctl.count("nim_chatroom_init"), 1);
}

// Cleanup before any Init makes no runtime call and prints nothing.
TEST_F(ChatRoomLifecycleTest, CleanupWithoutInitDoesNothing) {
    testing::internal::CaptureStdout();
    ChatRoom::Cleanup("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ctl.journal().size(), 0u);
}

// The IM and chat-room halves each have their own SDKInstance, so loading the chat-room library
// fills only the chat-room cache.
TEST_F(ChatRoomLifecycleTest, TheTwoHalvesKeepSeparateNameCaches) {
    ASSERT_TRUE(ChatRoom::Init("", ""));
    // The IM half has loaded nothing; the chat-room half's names are its own.
    EXPECT_EQ(nim::SDKInstance::Resolve("nim_chatroom_init"), nullptr);
    EXPECT_NE(SDKInstance::Resolve("nim_chatroom_init"), nullptr);
}

// Arguments are recorded exactly as given. The room id 3000000000 is above the 32-bit signed
// range, so it checks that 64-bit ids pass unchanged. The scripted result 7 shows that
// GetLoginState returns whatever the runtime returns.
TEST_F(ChatRoomLifecycleTest, GlobalCallsPassTheirArgumentsUnchanged) {
    ASSERT_TRUE(ChatRoom::Init("", ""));
    ChatRoom::SetProxy(2, "proxy.example", 1080, "user", "secret");
    ChatRoom::SetMsgsBatchReport(true, "ext");
    EXPECT_EQ(ChatRoom::GetLoginState(3000000000LL, ""), 2);

    const Json::Value proxy = ctl.calls("nim_chatroom_set_proxy");
    ASSERT_EQ(proxy.size(), 1u);
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(proxy[0]),
              R"([2,"proxy.example",1080,"user","secret"])");
    const Json::Value batch = ctl.calls("nim_chatroom_set_msgs_batch_report");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(batch[0]), R"([true,"ext"])");
    EXPECT_EQ(ctl.calls("nim_chatroom_get_login_state")[0][0].asInt64(), 3000000000LL);

    Json::Value script;
    script["result"] = 7;
    ctl.script("nim_chatroom_get_login_state", script);
    EXPECT_EQ(ChatRoom::GetLoginState(1, ""), 7);
}

// Every case starts from "stale", so input that fails conversion must leave an empty string rather
// than the old text. The supplementary character is expected as a pair of 16-bit units.
TEST(ChatRoomConvert, Utf8ToWide) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"a\xC3\xA9\xE2\x82\xAC", {L'a', 0xE9, 0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"ok\xE2\x82", L""},    // ends inside a sequence
        {"ok\xC0\x80ok", L""},  // overlong form
    };
    for (const auto& c : cases) {
        std::wstring out = L"stale";
        nim_chatroom::Utf8ToWide(c.utf8.data(), c.utf8.size(), out);
        EXPECT_EQ(out, c.wide) << c.utf8;
    }
    // More than one buffer of units converts whole.
    std::string longText;
    for (int i = 0; i < 5000; ++i) {
        longText += "\xC3\xA9";
    }
    std::wstring out;
    nim_chatroom::Utf8ToWide(longText.data(), longText.size(), out);
    EXPECT_EQ(out, std::wstring(5000, wchar_t(0xE9)));
}

// The output again starts out non-empty. Input that ends in an unpaired high surrogate must clear
// it to empty.
TEST(ChatRoomConvert, WideToUtf8) {
    std::string out = "stale";
    const std::wstring text{L'a', 0x20AC, 0xD83D, 0xDE00};
    nim_chatroom::WideToUtf8(text.data(), text.size(), out);
    EXPECT_EQ(out, "a\xE2\x82\xAC\xF0\x9F\x98\x80");

    const std::wstring cut{L'a', 0xD83D};
    nim_chatroom::WideToUtf8(cut.data(), cut.size(), out);
    EXPECT_EQ(out, "");

    // 9000 units of three UTF-8 bytes each give 27000 bytes. Checking the last three shows that
    // the tail is not cut off at an internal buffer boundary.
    const std::wstring longText(9000, wchar_t(0x20AC));
    nim_chatroom::WideToUtf8(longText.data(), longText.size(), out);
    ASSERT_EQ(out.size(), 27000u);
    EXPECT_EQ(out.substr(26997), "\xE2\x82\xAC");
}

// ToJson writes its members inside the "platform_config_token" object and keeps the keys already
// in the value. The compact writer sorts keys, so the expected text is in key order.
TEST(ChatRoomPlatformConfig, WritesInsideTheTokenObject) {
    nim_chatroom::ChatRoomPlatformConfig config;
    config.nt_server = {"a.example", "b.example"};
    config.is_upload_statistics_data = true;
    Json::Value value;
    value["other"] = 1;
    EXPECT_TRUE(config.ToJson(value));
    EXPECT_EQ(nim_chatroom::WriteJsonCompact(value),
              R"({"other":1,"platform_config_token":{"is_upload_statistics_data":true,)"
              R"("nt_server":["a.example","b.example"]}})");
}

}  // namespace
