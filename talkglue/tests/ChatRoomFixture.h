#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Inbox.h"
#include "NimControl.h"
#include "chatroom/ChatRoom.h"

// The chat-room binding started on the stand-in runtime, loaded from disk by
// its bare name as the facade loads it, and ended after each test.
class ChatRoomFixture : public ::testing::Test {
protected:
    using ChatRoom = nim_chatroom::ChatRoom;

    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        ASSERT_TRUE(ChatRoom::Init("", ""));
    }
    void TearDown() override {
        ctl.waitIdle();
        ChatRoom::UnregisterAllCb();
        ChatRoom::Cleanup("");
    }

    // Enters roomId as account and waits until the runtime has let the user in.
    void enterRoom(std::int64_t roomId, const std::string& account, const std::string& nick = "") {
        Inbox<int> done;
        ChatRoom::RegEnterCb(
            [&done](std::int64_t, nim_chatroom::NIMChatRoomEnterStep step, int code,
                    const nim_chatroom::ChatRoomInfo&, const nim_chatroom::ChatRoomMemberInfo&) {
                if (step == 5) {
                    done.push(code);
                }
            },
            "");
        nim_chatroom::ChatRoomEnterInfo info;
        if (!nick.empty()) {
            info.Set("nick", nick);
        }
        ASSERT_TRUE(ChatRoom::Enter(roomId, R"({"account":")" + account + R"("})", info, ""));
        ASSERT_TRUE(done.waitFor(1));
        ASSERT_EQ(done.items()[0], 200);
        ctl.waitIdle();
        ChatRoom::RegEnterCb(nullptr, "");
    }

    NimControl ctl{"nim_chatroom.dll"};
};
