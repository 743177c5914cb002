// A message for the paired process that no paired process takes, end to end:
// the user sends it from the window of a session whose requests go to the
// paired process, and its bubble shows the failed mark instead of the sent
// one. The hub opens its own channel, so this has a program of its own.
#include <msghub/IPCProxy.h>
#include <msghub/MsgHub.h>

#include "EndToEndFixture.h"
#include "IVekIM.h"
#include "PeerProcess.h"
#include "SessionForm.h"

namespace {

using UndeliveredSend = EndToEndFixture;

TEST_F(UndeliveredSend, TheWindowMarksAMessageNoPairedProcessTookAsFailed) {
    const QString socket = uniqueSocketName();
    MsgHub::ins()->ipcProxy()->setSocketName(socket);
    MsgHub::ins()->initIPC(true);
    // The session's requests go to the paired process, which is not there yet.
    VEKIM::ins()->openSession("u-echo", "echo", "Echo", "", "u-me", "peer-account", "", false);
    ASSERT_NE(window(), nullptr);
    ASSERT_TRUE(window()->currentRemote());

    // The user sends a text that no paired process takes: its bubble appears,
    // a failed send acknowledgement names it, and it shows the failed mark.
    const auto expectFailed = [&](const QString& text) {
        SCOPED_TRACE(text.toStdString());
        const size_t from = events.list().size();
        const int row = bubbles("echo").size();
        typeAndSend(text);
        ASSERT_EQ(bubbles("echo").size(), row + 1);
        const BubbleView mine = bubbles("echo")[row];
        EXPECT_FALSE(mine.peer);
        EXPECT_EQ(mine.text, text);
        const HubEvent* ack = waitForEvent(IMNotify::SendAck, from);
        ASSERT_NE(ack, nullptr);
        EXPECT_TRUE(ack->crossProc);
        const Json::Value body = parse(ack->data);
        EXPECT_EQ(body["msg_id_"].asString(), mine.clientMsgId.toStdString());
        EXPECT_EQ(body["talk_id_"].asString(), "echo");
        EXPECT_NE(body["rescode_"].asInt(), 200);
        settle();
        EXPECT_EQ(bubbles("echo")[row].mark, "failed");
    };

    expectFailed(QStringLiteral("nobody takes this"));

    // A paired process comes: the next message goes, is acknowledged, read
    // and answered, while the earlier one keeps its failed mark.
    PeerProcess peer(socket, {}, QStringLiteral("hub_peer"));
    ASSERT_NE(waitForEvent(IMNotify::SessionList, 0, 10000), nullptr)
        << peer.errorOutput().toStdString();
    const size_t from = events.list().size();
    const QString taken = QStringLiteral("the peer takes this");
    typeAndSend(taken);
    const HubEvent* ack = waitForEvent(IMNotify::SendAck, from);
    ASSERT_NE(ack, nullptr);
    // Taken now: later events move the list.
    const Json::Value takenAck = parse(ack->data);
    EXPECT_EQ(takenAck["rescode_"].asInt(), 200);
    ASSERT_NE(waitForEvent(IMNotify::ReadStatusChanged, from), nullptr);
    ASSERT_NE(waitForEvent(IMNotify::MsgReceived, from), nullptr);
    settle();
    auto shown = bubbles("echo");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].mark, "failed");
    EXPECT_EQ(shown[1].text, taken);
    EXPECT_EQ(takenAck["msg_id_"].asString(), shown[1].clientMsgId.toStdString());
    EXPECT_EQ(shown[1].mark, "read");
    EXPECT_TRUE(shown[2].peer);
    EXPECT_EQ(shown[2].text, taken);

    // The paired process goes away: a message after it is failed again.
    MsgHub::ins()->ipcProxy()->close();
    ASSERT_TRUE(peer.waitForExit());
    expectFailed(QStringLiteral("the peer is gone"));
    shown = bubbles("echo");
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].mark, "failed");
    EXPECT_EQ(shown[1].mark, "read");
    // Nothing of it ran on this process's runtime.
    EXPECT_TRUE(sent().empty());
}

}  // namespace
