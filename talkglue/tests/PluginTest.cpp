// The IM connection's chat-room entry request, against the stand-in IM runtime.
#include <gtest/gtest.h>

#include <memory>

#include "Inbox.h"
#include "NimControl.h"
#include "sdk/Plugin.h"
#include "sdk/SDKInstance.h"

namespace {

// Each test first requires the control channel to have loaded and clears the runtime's state, then
// loads nim.dll from the default directory and makes it the process-wide instance. TearDown waits
// for the runtime to go idle before unloading, so answers still pending are delivered while the
// library is loaded.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        sdk = new nim::SDKInstance;
        ASSERT_TRUE(sdk->Load("", "nim.dll"));
        nim::SDKInstance::SetInstance(sdk);
    }
    void TearDown() override {
        ctl.waitIdle();
        sdk->Unload();
        nim::SDKInstance::SetInstance(nullptr);
        delete sdk;
    }

    NimControl ctl;
    nim::SDKInstance* sdk = nullptr;
};

using Result = std::pair<int, std::string>;

// 3000000000 is above the int32 maximum of 2147483647, so the room id must travel as a 64-bit
// value. The expected enter text echoes it both as room_id and inside the token.
TEST_F(PluginTest, EntryRequestDeliversTheEnterData) {
    Inbox<Result> inbox;
    nim::Plugin::ChatRoomRequestEnter(
        3000000000LL,
        [&](int code, const std::string& result) {
            inbox.push({code, result});
        },
        "ext");
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items()[0].first, 200);
    EXPECT_EQ(
        inbox.items()[0].second,
        R"({"account":"standin_user","room_id":3000000000,"token":"standin-enter-3000000000"})");
    // Each journaled call is an array of its arguments: index 0 is the room id and index 1 the ext
    // text. With a real callback the flag at index 3 is true, unlike the null-callback test below.
    const Json::Value sent = ctl.calls("nim_plugin_chatroom_request_enter_async");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0].asInt64(), 3000000000LL);
    EXPECT_EQ(sent[0][1].asString(), "ext");
    EXPECT_TRUE(sent[0][3].asBool());
}

// Two scripted replies answer the one request: first 408 with a null json, then 200 with text that
// does not parse.
TEST_F(PluginTest, NullResultReachesTheCallbackAsEmptyTextWithTheCode) {
    Json::Value script;
    script["replies"][0]["code"] = 408;
    script["replies"][0]["json"] = Json::Value::null;
    script["replies"][1]["code"] = 200;
    script["replies"][1]["json"] = "not json {";
    ctl.script("nim_plugin_chatroom_request_enter_async", script);
    Inbox<Result> inbox;
    auto token = std::make_shared<int>(0);
    nim::Plugin::ChatRoomRequestEnter(
        42,
        [&, token](int code, const std::string& result) {
            inbox.push({code, result});
        },
        "");
    ASSERT_TRUE(inbox.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    // The text is passed on unread; the copy outlives every answer.
    EXPECT_EQ(inbox.items(), (std::vector<Result>{{408, ""}, {200, "not json {"}}));
    // A count of 2 means the captured copy of token is still held after both answers, beside the
    // test's own reference.
    EXPECT_EQ(token.use_count(), 2);
}

// With no callback, only the journal can be checked: the flag at index 2 stays true while the one
// at index 3, which the test name ties to user data, is false.
TEST_F(PluginTest, EmptyCallbackPassesNullUserData) {
    nim::Plugin::ChatRoomRequestEnter(42, nullptr, "");
    ASSERT_TRUE(ctl.waitIdle());
    const Json::Value sent = ctl.calls("nim_plugin_chatroom_request_enter_async");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0][2].asBool());
    EXPECT_FALSE(sent[0][3].asBool());
}

// The runtime in lean/ lacks the function. The binding prints one line, including the space before
// the newline that the exact match needs. A use count of 1 shows no copy of the callback was kept.
TEST_F(PluginTest, MissingFunctionPrintsAndCallsNothing) {
    sdk->Unload();
    ASSERT_TRUE(sdk->Load((NimControl::binDir() + "lean/").c_str(), "nim.dll"));
    auto token = std::make_shared<int>(0);
    testing::internal::CaptureStdout();
    nim::Plugin::ChatRoomRequestEnter(
        42, [token](int, const std::string&) { ADD_FAILURE() << "no answer expected"; }, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_plugin_chatroom_request_enter_async ] not found \n");
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
