#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <vector>

#include "NimControl.h"
#include "NimIMClient.h"
#include "NotificationRecorder.h"

// The process's IM client started on the stand-in runtime beside talkglue, idle,
// watched by a queued receiver on the main thread; cleaned up after each test.
class FacadeFixture : public ::testing::Test {
protected:
    using N = QNIM::NIMNotification;

    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        client = QNIM::NimIMClient::ins();
        toIdle();
        ASSERT_EQ(client->loginState(), QNIM::NimIMClient::kIdle);
        ASSERT_TRUE(client->init("app-key"));
        recorder = std::make_unique<NotificationRecorder>(client,
                                                          [this] { return ctl.onRuntimeThread(); });
    }

    void TearDown() override {
        ctl.waitIdle();
        recorder->flush();
        expectEmittedOnTheRightThreads();
        client->cleanup();
        ctl.waitIdle();
        recorder.reset();
    }

    // Whatever state an earlier test left: a pending cancel makes the next
    // login a plain return to idle that reaches nothing.
    void toIdle() {
        client->cancelLogin();
        client->login("nobody");
        if (recorder) {
            recorder->clear();
        }
    }

    // Waits until the runtime has nothing left to do and the receiver has had
    // everything, then returns what it got (at least `atLeast` notifications).
    std::vector<Notification> settle(size_t atLeast = 0) {
        recorder->waitFor(atLeast);
        EXPECT_TRUE(ctl.waitIdle());
        recorder->flush();
        return recorder->received();
    }

    // LoggingIn, MsgReadState and the LoginCancelled of login itself are emitted
    // inside the call, on the caller's thread; everything else on the runtime's.
    void expectEmittedOnTheRightThreads() {
        for (const Notification& n : recorder->received()) {
            SCOPED_TRACE(::testing::PrintToString(n));
            const bool callersThread = n.code == QNIM::LoggingIn || n.code == QNIM::MsgReadState ||
                                       (n.code == QNIM::LoginCancelled && n.data.isEmpty());
            EXPECT_EQ(n.emittedOnMainThread, callersThread);
            EXPECT_EQ(n.emittedOnRuntimeThread, !callersThread);
        }
    }

    // A script of one-shot replies, each a JSON text with code 200.
    static Json::Value replies(const std::vector<Json::Value>& jsons, int delayMs = 0) {
        Json::Value script;
        script["replies"] = Json::Value(Json::arrayValue);
        for (const auto& json : jsons) {
            Json::Value reply;
            reply["code"] = 200;
            reply["json"] = json;
            reply["delay_ms"] = delayMs;
            script["replies"].append(reply);
        }
        return script;
    }

    static Json::Value event(const Json::Value& json) {
        Json::Value reply;
        reply["json"] = json;
        return reply;
    }

    static Json::Value parse(const QString& text) {
        Json::Value value;
        Json::Reader reader;
        reader.parse(text.toStdString(), value);
        return value;
    }

    NimControl ctl;
    QNIM::NimIMClient* client = nullptr;
    std::unique_ptr<NotificationRecorder> recorder;
};
