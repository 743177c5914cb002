#pragma once

// Support for tests that drive a wrapper family against the real stand-in
// runtime, loaded from disk the way the binding loads it.
#include <gtest/gtest.h>

#include "Inbox.h"
#include "NimControl.h"
#include "sdk/SDKInstance.h"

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
