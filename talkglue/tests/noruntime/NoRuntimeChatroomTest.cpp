// The chat room of a process where no chat-room runtime can be found: this
// program and its copy of talkglue live in a folder without the runtimes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "INimChatroom.h"

namespace {

// Gives queued signals and anything a runtime could still send time to arrive.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST(NoRuntimeChatroomTest, InitFailsAndNothingIsEverEmitted) {
    QNIM::INimChatroom* chatroom = QNIM::insChatroom();
    QObject receiver;
    std::vector<QNIM::NIMNotification> got;
    QObject::connect(
        chatroom, &QNIM::INimChatroom::sig_chatroom, &receiver,
        [&](QNIM::NIMNotification code, const QString&) { got.push_back(code); },
        Qt::QueuedConnection);

    EXPECT_FALSE(chatroom->init());
    testing::internal::CaptureStdout();
    chatroom->requestEnter(42);
    EXPECT_FALSE(chatroom->enter(42, R"({"account":"a"})", "nick", "", ""));
    chatroom->queryMembersType0(42, 0);
    chatroom->queryMembersType1(42, 0);
    chatroom->queryMembersByIds(42, {"a"});
    chatroom->kickMember(42, "a", "why");
    chatroom->sendTextMsg(42, "", "hi");
    chatroom->sendCustomMsg(42, "{}");
    chatroom->sendCustomMsgString(42, "{}");
    chatroom->exit(42);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("function [ nim_chatroom_enter ] not found \n"), std::string::npos);
    spin(300);
    EXPECT_TRUE(got.empty());
    chatroom->cleanup();
}

}  // namespace
