#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "INimClient.h"
#include "NimChatroom.h"
#include "NimControl.h"
#include "NotificationRecorder.h"
#include "chatroom/ChatRoom.h"
#include "chatroom/ChatRoomJson.h"

// The process's chat room started on the stand-in chat-room runtime beside
// talkglue, in no room, watched by a queued receiver on the main thread. The IM
// client exists first, as in the program, which starts the chat room after the
// IM login. Each test ends outside any room with the runtime cleaned up.
class ChatroomFacadeFixture : public ::testing::Test {
protected:
    using N = QNIM::NIMNotification;

    void SetUp() override {
        ASSERT_TRUE(roomCtl.loaded());
        ASSERT_TRUE(imCtl.loaded());
        QNIM::insIMClient();
        roomCtl.reset();
        room = QNIM::NimChatroom::ins();
        ASSERT_EQ(room->currentRoomId(), 0);
        ASSERT_TRUE(room->init());
        QNIM::INimChatroom* watched = room;
        recorder = std::make_unique<NotificationRecorder>(
            watched, [this] { return roomCtl.onRuntimeThread(); });
        imThreadRecorder = std::make_unique<NotificationRecorder>(
            watched, [this] { return imCtl.onRuntimeThread(); });
    }

    void TearDown() override {
        roomCtl.waitIdle();
        imCtl.waitIdle();
        recorder->flush();
        expectEmittedOnTheRightThreads();
        if (room->currentRoomId() != 0) {
            room->exit(room->currentRoomId());
            roomCtl.waitIdle();
        }
        room->cleanup();
        // The runtime keeps its registrations; later tests of the binding in
        // this process must not reach the chat room.
        nim_chatroom::ChatRoom::UnregisterAllCb();
        recorder.reset();
        imThreadRecorder.reset();
    }

    // The enter data comes from the IM connection; everything else of the
    // chat room runs on the chat-room runtime's thread. Nothing is emitted on
    // the caller's.
    void expectEmittedOnTheRightThreads() {
        for (const Notification& n : recorder->received()) {
            SCOPED_TRACE(::testing::PrintToString(n));
            EXPECT_FALSE(n.emittedOnMainThread);
            EXPECT_EQ(n.emittedOnRuntimeThread, n.code != QNIM::RoomEnterData);
        }
        imThreadRecorder->flush();
        for (const Notification& n : imThreadRecorder->received()) {
            SCOPED_TRACE(::testing::PrintToString(n));
            EXPECT_EQ(n.emittedOnRuntimeThread, n.code == QNIM::RoomEnterData);
        }
    }

    // Waits until both runtimes have nothing left to do and the receiver has
    // had everything, then returns what it got (at least `atLeast`).
    std::vector<Notification> settle(size_t atLeast = 0) {
        recorder->waitFor(atLeast);
        EXPECT_TRUE(roomCtl.waitIdle());
        EXPECT_TRUE(imCtl.waitIdle());
        recorder->flush();
        return recorder->received();
    }

    void clear() {
        recorder->clear();
        imThreadRecorder->clear();
    }

    // Enters roomId as account through the facade, waits for the user to be
    // in, and forgets what that emitted.
    void enterRoom(std::int64_t roomId, const std::string& account, const char* nick = "") {
        const std::string enterData = R"({"account":")" + account + R"("})";
        ASSERT_TRUE(room->enter(roomId, enterData.c_str(), nick, "", ""));
        ASSERT_TRUE(recorder->waitFor(1));
        ASSERT_TRUE(roomCtl.waitIdle());
        clear();
    }

    // A reply for a registration or a script: the room in "number", the step,
    // reason or condition in "number2".
    static Json::Value reply(std::int64_t roomId, const Json::Value& json, int code = 200,
                             std::int64_t number2 = 0) {
        Json::Value r;
        r["number"] = Json::Int64(roomId);
        r["number2"] = Json::Int64(number2);
        r["code"] = code;
        r["json"] = json;
        return r;
    }

    static Json::Value parse(const QString& text) {
        Json::Value value;
        Json::Reader reader;
        reader.parse(text.toStdString(), value);
        return value;
    }

    static std::vector<std::string> keys(const Json::Value& object) {
        return object.isObject() ? object.getMemberNames() : std::vector<std::string>();
    }

    NimControl roomCtl{"nim_chatroom.dll"};
    NimControl imCtl;
    QNIM::NimChatroom* room = nullptr;
    std::unique_ptr<NotificationRecorder> recorder;
    std::unique_ptr<NotificationRecorder> imThreadRecorder;
};
