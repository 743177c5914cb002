// The loader and the call pattern against the real stand-in runtime, loaded
// from disk the way the binding loads it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "NimControl.h"
#include "sdk/CallPattern.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"

namespace {

using ImCall = nim::detail::CallPattern<nim::SDKInstance>;
using JsonCb = void (*)(const char* json, const void* userData);
using LogoutFn = void (*)(int type, const char* ext, JsonCb cb, const void* userData);
using RegFn = void (*)(const char* ext, JsonCb cb, const void* userData);
using MissingFn = void (*)(const char* ext, JsonCb cb, const void* userData);

// What a family's record reader does: absent or unparsable gives the default.
int readCode(const char* json) {
    // Reads the code the way the family readers do: a null text, a text that does not parse or a
    // non-object gives -1, and an object without "err_code" gives 200. So "garbage {" reads as -1
    // and "{}" as 200.
    Json::Value v;
    if (json && nim::ParseJsonValue(json, v) && v.isObject()) {
        return v.get("err_code", 200).asInt();
    }
    return -1;
}

using CodeFn = std::function<void(int)>;

// Matches the runtime's JsonCb shape and hands the read code, with the user data CallAsync passed,
// to RunOnce; the tests use it for one-shot calls.
void onceCallback(const char* json, const void* userData) {
    nim::detail::RunOnce<CodeFn>(userData, readCode(json));
}

// A function-local static reference, so every kickout registration in every test shares one holder
// whose address never changes.
nim::detail::Holder<CodeFn>& kickoutHolder() {
    static auto& holder = nim::detail::MakeHolder<CodeFn>();
    return holder;
}

// The registration counterpart of onceCallback: the user data is the holder, and RunHeld calls
// whatever function the holder has when the event arrives.
void heldCallback(const char* json, const void* userData) {
    nim::detail::RunHeld<CodeFn>(userData, readCode(json));
}

// Collects calls of a user function made on other threads.
struct Calls {
    // Guards both vectors: the recording function runs on runtime threads while the test thread
    // waits and then reads them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> codes;
    std::vector<bool> onRuntimeThread;

    // The returned function captures this and ctl by reference, so both the Calls object and the
    // fixture's control must outlive every call the runtime makes. Each call records the code and
    // whether it ran on a runtime thread, then wakes waiters.
    CodeFn fn(NimControl& ctl) {
        return [this, &ctl](int code) {
            std::lock_guard<std::mutex> lock(mutex);
            codes.push_back(code);
            onRuntimeThread.push_back(ctl.onRuntimeThread());
            cv.notify_all();
        };
    }
    // True once n or more codes are in; false after five seconds, which the tests turn into a
    // fatal assertion rather than a hang.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return codes.size() >= n; });
    }
};

class CallPatternTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so every test starts with nim.dll
    // loaded by bare name and set as the instance the call pattern resolves through.
    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        sdk = new nim::SDKInstance;
        ASSERT_TRUE(sdk->Load("", "nim.dll"));
        nim::SDKInstance::SetInstance(sdk);
    }
    void TearDown() override {
        // Waiting for idle first lets callbacks still running on runtime threads finish before the
        // library is unloaded.
        ctl.waitIdle();
        sdk->Unload();
        delete sdk;
        nim::SDKInstance::SetInstance(nullptr);
    }

    NimControl ctl;
    nim::SDKInstance* sdk = nullptr;
};

TEST_F(CallPatternTest, LoaderFindsBareNameAndFailsSilentlyOnBadFolder) {
    // A second instance that fails to load must not disturb the fixture's: Resolve is static and
    // still finds names in the library loaded in SetUp.
    nim::SDKInstance other;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(other.Load("/no/such/folder/", "nim.dll"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The failed load left the getter of the loaded instance in place.
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_init"), nullptr);
}

TEST_F(CallPatternTest, MissingFunctionPrintsOncePerCallAndDoesNothingElse) {
    // fn captures alive, so alive's use count shows how many copies of fn are still held; once fn
    // is cleared, only alive itself is left, showing that neither call kept a copy.
    auto alive = std::make_shared<int>(0);
    CodeFn fn = [alive](int) { ADD_FAILURE() << "no callback for a missing function"; };
    testing::internal::CaptureStdout();
    ImCall::CallAsync<MissingFn>("nim_client_no_such_function", fn, &onceCallback, "");
    ImCall::CallAsync<MissingFn>("nim_client_no_such_function", fn, &onceCallback, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "function [ nim_client_no_such_function ] not found \n"
              "function [ nim_client_no_such_function ] not found \n");
    fn = nullptr;
    // Both user-data copies were released at once.
    EXPECT_EQ(alive.use_count(), 1);
    // A missing function called synchronously returns a value-initialised result, here 0 for int.
    EXPECT_EQ(ImCall::Call<int (*)()>("nim_client_no_such_getter"), 0);
}

TEST_F(CallPatternTest, UnloadThenLoadAsksTheLibraryAgain) {
    // Unload returns 1 when it unloaded a library and 0 when none was loaded. The library in the
    // lean folder has nim_client_init but not nim_client_logout, so finding logout after the last
    // reload shows that lookups are not answered from an earlier library.
    ASSERT_EQ(sdk->Unload(), 1);
    ASSERT_TRUE(sdk->Load((NimControl::binDir() + "lean/").c_str(), "nim.dll"));
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_init"), nullptr);
    EXPECT_EQ(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
    ASSERT_EQ(sdk->Unload(), 1);
    EXPECT_EQ(sdk->Unload(), 0);
    // Nothing loaded: every name resolves to null.
    EXPECT_EQ(nim::SDKInstance::Resolve("nim_client_init"), nullptr);
    ASSERT_TRUE(sdk->Load("", "nim.dll"));
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
}

TEST_F(CallPatternTest, DestructorClearsTheCacheOnly) {
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
    { nim::SDKInstance unrelated; }
    // The getter survives, so the cleared name is asked again and found.
    EXPECT_NE(nim::SDKInstance::Resolve("nim_client_logout"), nullptr);
}

TEST_F(CallPatternTest, OneShotRunsOnRuntimeThreadWithDefaultsForBadJson) {
    Calls calls;
    Json::Value script;
    // Two scripted replies are used in call order: a null text and an unparsable one, both reading
    // as -1. The third call has no script left, and its reply reads as 200.
    script["replies"][0]["json"] = Json::Value::null;
    ctl.script("nim_client_logout", script);
    script["replies"][0]["json"] = "garbage {";
    ctl.script("nim_client_logout", script);
    ImCall::CallAsync<LogoutFn>("nim_client_logout", calls.fn(ctl), &onceCallback, 1, "");
    ImCall::CallAsync<LogoutFn>("nim_client_logout", calls.fn(ctl), &onceCallback, 1, "");
    ImCall::CallAsync<LogoutFn>("nim_client_logout", calls.fn(ctl), &onceCallback, 1, "");
    ASSERT_TRUE(calls.waitFor(3));
    EXPECT_EQ(calls.codes, (std::vector<int>{-1, -1, 200}));
    EXPECT_EQ(calls.onRuntimeThread, (std::vector<bool>{true, true, true}));

    const Json::Value sent = ctl.calls("nim_client_logout");
    // Each recorded call lists its arguments: the type, the extension, and whether the callback
    // and the user data were non-null.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0].asInt(), 1);
    EXPECT_EQ(sent[0][1].asString(), "");
    EXPECT_TRUE(sent[0][2].asBool());  // callback
    EXPECT_TRUE(sent[0][3].asBool());  // user data
}

TEST_F(CallPatternTest, EmptyFunctionPassesNullUserData) {
    // An empty function gives null user data, while the type and the extension still reach the
    // runtime.
    ImCall::CallAsync<LogoutFn>("nim_client_logout", CodeFn(), &onceCallback, 2, "x");
    ASSERT_TRUE(ctl.waitIdle());
    const Json::Value sent = ctl.calls("nim_client_logout");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1].asString(), "x");
    EXPECT_FALSE(sent[0][3].asBool());
}

TEST_F(CallPatternTest, RegistrationsFollowTheirHolder) {
    Calls calls;
    // An empty function registers an empty holder: events reach nothing.
    ImCall::Register<RegFn>("nim_client_reg_kickout_cb", kickoutHolder(), CodeFn(), &heldCallback,
                            "");
    // The registration is made with the runtime even for an empty function, and firing succeeds
    // with nothing to answer it.
    ASSERT_TRUE(ctl.hasHandler("nim_client_reg_kickout_cb"));
    EXPECT_TRUE(ctl.fire("nim_client_reg_kickout_cb"));
    ASSERT_TRUE(ctl.waitIdle());

    ImCall::Register<RegFn>("nim_client_reg_kickout_cb", kickoutHolder(), calls.fn(ctl),
                            &heldCallback, "");
    Json::Value reply;
    reply["json"]["err_code"] = 5;
    EXPECT_TRUE(ctl.fire("nim_client_reg_kickout_cb", reply));
    EXPECT_TRUE(ctl.fire("nim_client_reg_kickout_cb", reply));
    ASSERT_TRUE(calls.waitFor(2));
    EXPECT_EQ(calls.codes, (std::vector<int>{5, 5}));
    EXPECT_EQ(calls.onRuntimeThread, (std::vector<bool>{true, true}));

    // Unregister-all empties the holder; the runtime is not told and keeps calling.
    kickoutHolder().Clear();
    EXPECT_TRUE(ctl.fire("nim_client_reg_kickout_cb", reply));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(calls.codes.size(), 2u);
}

TEST_F(CallPatternTest, DoCallbackHookIsKeptUntilUnload) {
    // No hook exists until KeepDoCallback asks for it. The hook runs a closure on a runtime
    // thread, and Unload drops it.
    EXPECT_FALSE(nim::SDKInstance::DoCallbackHook());
    sdk->KeepDoCallback();
    auto hook = nim::SDKInstance::DoCallbackHook();
    ASSERT_TRUE(hook);
    std::atomic<int> ranOnRuntime{-1};
    hook([&] { ranOnRuntime = ctl.onRuntimeThread() ? 1 : 0; });
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ranOnRuntime, 1);
    sdk->Unload();
    EXPECT_FALSE(nim::SDKInstance::DoCallbackHook());
}

}  // namespace
