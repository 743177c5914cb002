// Texts nested far deeper than any record, from the runtime or from a peer:
// jsoncpp refuses them by throwing, and an exception on the runtime's thread
// would end the process. Every reader takes such a text as one that does not
// parse, and the binding goes on working.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <list>
#include <string>
#include <vector>

#include "ChatRoomFixture.h"
#include "RuntimeFixture.h"
#include "chatroom/ChatRoomJson.h"
#include "chatroom/ChatRoomParse.h"
#include "sdk/IMMessage.h"
#include "sdk/JsonText.h"
#include "sdk/SysMessage.h"
#include "sdk/SysMsg.h"
#include "sdk/Talk.h"

namespace {

constexpr int kDeep = 100000;

std::string deepArray(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string deepObject(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    return text + "1" + std::string(depth, '}');
}

// Closed and unclosed, arrays and objects, and the depth first seen to end
// the process (a little past jsoncpp's limit of 1,000).
std::vector<std::string> deepTexts() {
    return {deepArray(kDeep), std::string(kDeep, '['), deepObject(kDeep), deepArray(1200)};
}

// An IM message envelope whose message carries `ext` as its extension: as a
// JSON value when asValue, else as a text holding it.
std::string envelopeWithExtension(const std::string& clientMsgId, const std::string& ext,
                                  bool asValue) {
    Json::Value text(ext);
    return R"({"rescode":200,"feature":0,"content":{"client_msg_id":")" + clientMsgId +
           R"(","server_ext":)" + (asValue ? ext : nim::WriteJsonCompact(text)) + "}}";
}

std::string messageText(const nim::IMMessage& message) {
    Json::Value json;
    message.ToJson(json, false);
    return nim::WriteJsonCompact(json);
}

TEST(DeepJson, TheHelpersOfBothHalvesReadItAsTextThatDoesNotParse) {
    for (const std::string& text : deepTexts()) {
        SCOPED_TRACE(text.substr(0, 8) + "... of " + std::to_string(text.size()) + " bytes");
        EXPECT_TRUE(nim::ParseJsonText(text).isNull());
        EXPECT_TRUE(nim_chatroom::ParseJsonText(text).isNull());
        Json::Value value;
        EXPECT_FALSE(nim::ParseJsonValue(text, value));
        EXPECT_TRUE(value.isNull());
        EXPECT_FALSE(nim_chatroom::ParseJsonValue(text, value));
        EXPECT_TRUE(value.isNull());
        std::list<std::string> list{"keep"};
        EXPECT_FALSE(nim::JsonArrayTextToStringList(text, list));
        EXPECT_FALSE(nim_chatroom::JsonArrayTextToStringList(text, list));
        EXPECT_EQ(list, std::list<std::string>{"keep"});

        // The record readers of the chat-room half on the same texts.
        std::list<nim_chatroom::ChatRoomMessage> messages;
        EXPECT_FALSE(nim_chatroom::ParseMessageList(text, messages));
        EXPECT_TRUE(messages.empty());
        nim_chatroom::ChatRoomInfo info;
        nim_chatroom::ChatRoomMemberInfo me;
        EXPECT_FALSE(nim_chatroom::ParseChatRoomEnterResult(text, info, me));
        EXPECT_EQ(info.queuelevel, 1);
        EXPECT_EQ(me.type, -2);
    }
    // Nesting that jsoncpp takes is still read.
    Json::Value value;
    ASSERT_TRUE(nim::ParseJsonValue(deepArray(500), value));
    EXPECT_TRUE(value[0][0].isArray());
}

// The runtime's threads need not have the stack of the main thread (a Windows
// thread has 1 MiB): the deepest reading jsoncpp does must fit in that. The
// thread runs in a child process, which a stack overflow would end without
// taking the test program along.
TEST(DeepJson, ReadingFitsTheStackOfASmallThread) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 1024 * 1024);
        pthread_t thread;
        bool read = false;
        const int started = pthread_create(
            &thread, &attributes,
            [](void* out) -> void* {
                Json::Value value;
                *static_cast<bool*>(out) = !nim::ParseJsonValue(deepArray(kDeep), value) &&
                                           value.isNull() &&
                                           nim::ParseJsonValue(deepArray(999), value);
                return nullptr;
            },
            &read);
        _exit(started == 0 && pthread_join(thread, nullptr) == 0 && read ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the reading thread did not end normally";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class DeepJsonFromTheRuntime : public RuntimeFixture {
protected:
    void TearDown() override {
        nim::Talk::ClearAllCb();
        nim::SysMsg::UnregisterSysmsgCb();
        RuntimeFixture::TearDown();
    }
};

// A received message still reaches the user function, with the default message
// when its text does not parse; an extension text that does not parse leaves
// the extension null.
TEST_F(DeepJsonFromTheRuntime, AReceivedMessageReadsAsTheDefaultMessage) {
    Inbox<nim::IMMessage> received(ctl);
    nim::Talk::RegReceiveCb([&](const nim::IMMessage& m) { received.push(m); }, "");
    const std::vector<std::string> texts = {
        deepArray(kDeep),
        std::string(kDeep, '['),
        envelopeWithExtension("deep-value", deepArray(kDeep), true),
        envelopeWithExtension("deep-text", deepArray(kDeep), false),
        envelopeWithExtension("after", R"({"uid":"u-1"})", false),
    };
    for (const std::string& text : texts) {
        ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", reply(text)));
    }
    ASSERT_TRUE(received.waitFor(texts.size()));
    ASSERT_TRUE(ctl.waitIdle());
    const auto items = received.items();
    ASSERT_EQ(items.size(), texts.size());
    const std::string defaults = messageText(nim::IMMessage());
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messageText(items[i]), defaults);
        EXPECT_EQ(items[i].rescode, 0);
    }
    EXPECT_EQ(items[3].clientMsgId, "deep-text");
    EXPECT_EQ(items[3].rescode, 200);
    EXPECT_TRUE(items[3].settings.serverExt.isNull());
    EXPECT_EQ(items[4].clientMsgId, "after");
    EXPECT_EQ(items[4].settings.serverExt["uid"].asString(), "u-1");
    EXPECT_TRUE(received.allOnRuntimeThread());
}

// A system message whose text does not parse reaches nobody; one whose push
// payload does not parse is read with a null payload.
TEST_F(DeepJsonFromTheRuntime, ASystemMessageIsDroppedOrReadWithoutItsPayload) {
    Inbox<nim::SysMessage> received(ctl);
    nim::SysMsg::RegSysmsgCb([&](const nim::SysMessage& m) { received.push(m); });
    for (const std::string& text : deepTexts()) {
        ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb", reply(text)));
    }
    Json::Value payload(deepArray(kDeep));
    ASSERT_TRUE(ctl.fire("nim_sysmsg_reg_sysmsg_cb",
                         reply(R"({"rescode":200,"content":{"from_account":"amy","msg_type":5,)"
                               R"("push_payload":)" +
                               nim::WriteJsonCompact(payload) + "}}")));
    ASSERT_TRUE(received.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.items()[0].senderAccid, "amy");
    EXPECT_TRUE(received.items()[0].setting.pushPayload.isNull());
}

class DeepJsonFromTheRoom : public ChatRoomFixture {
protected:
    static Json::Value reply(const std::string& text) {
        Json::Value r;
        r["number"] = 42;
        r["code"] = 200;
        r["json"] = text;
        return r;
    }
};

// Room messages and notifications whose text does not parse are dropped; the
// room goes on delivering.
TEST_F(DeepJsonFromTheRoom, MessagesAndNotificationsAreDropped) {
    Inbox<nim_chatroom::ChatRoomMessage> messages;
    Inbox<std::list<nim_chatroom::ChatRoomMessage>> batches;
    Inbox<nim_chatroom::ChatRoomNotification> notifications;
    ChatRoom::RegReceiveMsgCb(
        [&](std::int64_t, const nim_chatroom::ChatRoomMessage& m) { messages.push(m); }, "");
    ChatRoom::RegReceiveMsgsCb(
        [&](std::int64_t, const std::list<nim_chatroom::ChatRoomMessage>& list) {
            batches.push(list);
        },
        "");
    ChatRoom::RegReceiveNotificationCb(
        [&](std::int64_t, const nim_chatroom::ChatRoomNotification& n) { notifications.push(n); },
        "");
    for (const std::string& text : deepTexts()) {
        ASSERT_TRUE(ctl.fire("nim_chatroom_reg_receive_msg_cb", reply(text)));
        ASSERT_TRUE(ctl.fire("nim_chatroom_reg_receive_msgs_cb", reply(text)));
        ASSERT_TRUE(ctl.fire("nim_chatroom_reg_receive_notification_cb", reply(text)));
    }
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_receive_msg_cb",
                         reply(R"({"body":"after","msg_attach":)" +
                               nim::WriteJsonCompact(Json::Value(deepArray(kDeep))) + "}")));
    ASSERT_TRUE(ctl.fire("nim_chatroom_reg_receive_notification_cb",
                         reply(R"({"id":312,"data":{"target":["bob"]}})")));
    ASSERT_TRUE(messages.waitFor(1));
    ASSERT_TRUE(notifications.waitFor(1));
    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.items()[0].body, "after");
    EXPECT_EQ(messages.items()[0].msg_attach, deepArray(kDeep));  // a text, carried as it came
    EXPECT_EQ(batches.size(), 0u);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.items()[0].id, 312);
}

}  // namespace
