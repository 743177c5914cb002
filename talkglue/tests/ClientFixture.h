#pragma once

#include <gtest/gtest.h>

#include "NimControl.h"
#include "sdk/Client.h"
#include "sdk/SDKInstance.h"

// The IM client started on the stand-in runtime found beside the test program,
// as the facade starts it; cleaned up again after each test.
class ClientFixture : public ::testing::Test {
protected:
    // The stand-in's login states.
    static constexpr int kLoggedIn = 1;
    static constexpr int kLoggingIn = 2;
    static constexpr int kLoggedOut = 3;

    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        ASSERT_TRUE(nim::Client::Init("app-key", "data/", "", nim::ClientInitConfig()));
    }
    void TearDown() override {
        ctl.waitIdle();
        nim::Client::UnregisterAllCb();
        nim::Client::RegSyncMultiportPushConfigCb(nullptr);
        if (nim::SDKInstance::Instance()) {
            nim::Client::Cleanup("");
        }
    }

    // A one-reply script whose reply carries code and JSON.
    static Json::Value reply(const Json::Value& json, int code = 200) {
        Json::Value script;
        script["replies"][0]["code"] = code;
        script["replies"][0]["json"] = json;
        return script;
    }

    NimControl ctl;
};
