#pragma once

// Support for tests that drive a wrapper family against the real stand-in
// runtime, loaded from disk the way the binding loads it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "NimControl.h"
#include "sdk/SDKInstance.h"

// Collects what callbacks deliver on the runtime's thread. It lives in a
// namespace of its own: Inbox.h has another Inbox, and the two share a program.
namespace runtime_fixture {

template <class T>
class Inbox {
public:
    explicit Inbox(NimControl& ctl) : ctl_(ctl) {}

    void push(const T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        onRuntimeThread_ = onRuntimeThread_ && ctl_.onRuntimeThread();
        cv_.notify_all();
    }
    bool waitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return items_.size() >= n; });
    }
    std::vector<T> items() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    bool allOnRuntimeThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return onRuntimeThread_;
    }

private:
    NimControl& ctl_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<T> items_;
    bool onRuntimeThread_ = true;
};

}  // namespace runtime_fixture

using runtime_fixture::Inbox;

// Loads the full stand-in runtime (or, with loadLean, the one lacking most
// functions) and resets its state for each test.
class RuntimeFixture : public ::testing::Test {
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
        delete sdk;
        nim::SDKInstance::SetInstance(nullptr);
    }
    void loadLean() {
        sdk->Unload();
        ASSERT_TRUE(sdk->Load((NimControl::binDir() + "lean/").c_str(), "nim.dll"));
    }
    // A reply for NimControl::script / fire.
    static Json::Value reply(const Json::Value& json, int code = 200, Json::Int64 number = 0) {
        Json::Value r;
        r["code"] = code;
        r["json"] = json;
        r["number"] = number;
        return r;
    }

    NimControl ctl;
    nim::SDKInstance* sdk = nullptr;
};
