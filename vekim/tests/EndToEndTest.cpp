// A private chat with the stand-in's "echo" account, end to end: runtime loaded
// from disk, binding, IM client, hub, manager and window, as the user drives it.
// Once on this process's own IM client, once on the IM client of a paired
// process (hub_peer) behind the local socket.
#include <QTextEdit>

#include <msghub/IPCProxy.h>
#include <msghub/MsgHub.h>

#include "EndToEndFixture.h"
#include "ImManager.h"
#include "PeerProcess.h"
#include "SessionForm.h"

namespace {

using EndToEnd = EndToEndFixture;

TEST_F(EndToEnd, ChatWithEchoOnThisProcesssIMClient) {
    loginHere();
    // An earlier exchange, before any window: it is in the runtime's log.
    const QString earlierId =
        MsgHub::ins()->sendTextMsg("echo", "u-echo", "Echo", "", "earlier", false);
    ASSERT_FALSE(earlierId.isEmpty());
    ASSERT_NE(waitForEvent(IMNotify::MsgReceived), nullptr);
    settle();

    // The chat opens with its history.
    events.clear();
    VEKIM::ins()->openSession("u-echo", "echo", "Echo", "", "u-me", "me", "", true);
    ASSERT_NE(waitForEvent(IMNotify::SessionMsgs), nullptr);
    settle();
    ASSERT_EQ(bubbles("echo").size(), 2);
    EXPECT_EQ(bubbles("echo")[0].clientMsgId, earlierId);
    EXPECT_FALSE(bubbles("echo")[0].peer);
    // echo has read it: the read-state answer of the history says so.
    EXPECT_EQ(bubbles("echo")[0].mark, "read");
    EXPECT_TRUE(bubbles("echo")[1].peer);
    EXPECT_EQ(bubbles("echo")[1].text, "earlier");

    // The user types and presses Return: the bubble is there at once, sent.
    events.clear();
    const QString text = QStringLiteral("你好 echo [可爱]!");
    typeAndSend(text);
    ASSERT_EQ(bubbles("echo").size(), 3);
    const BubbleView mine = bubbles("echo")[2];
    EXPECT_FALSE(mine.peer);
    EXPECT_EQ(mine.mark, "sent");
    EXPECT_EQ(textBox()->toPlainText(), QString());

    // The acknowledgement keeps it sent.
    const HubEvent* ack = waitForEvent(IMNotify::SendAck);
    ASSERT_NE(ack, nullptr);
    EXPECT_FALSE(ack->crossProc);
    EXPECT_EQ(parse(ack->data)["msg_id_"].asString(), mine.clientMsgId.toStdString());
    EXPECT_EQ(parse(ack->data)["rescode_"].asInt(), 200);
    EXPECT_EQ(bubbles("echo")[2].mark, "sent");

    // echo reads it, and answers with the same words.
    ASSERT_NE(waitForEvent(IMNotify::ReadStatusChanged), nullptr);
    ASSERT_NE(waitForEvent(IMNotify::MsgReceived), nullptr);
    settle();
    const auto shown = bubbles("echo");
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[2].clientMsgId, mine.clientMsgId);
    EXPECT_EQ(shown[2].mark, "read");
    EXPECT_TRUE(shown[3].peer);
    EXPECT_EQ(shown[3].mark, "");
    // The emoji code shows as its image, one object character.
    EXPECT_EQ(shown[3].text, QStringLiteral("你好 echo \uFFFC!"));
    // The reply came while its session was shown: its receipt went out at once.
    EXPECT_TRUE(receiptIds().contains(shown[3].clientMsgId));
    for (const HubEvent& e : events.list()) {
        EXPECT_FALSE(e.crossProc);
    }
}

TEST_F(EndToEnd, ChatWithEchoOnThePairedProcesssIMClient) {
    const QString socket = uniqueSocketName();
    MsgHub::ins()->ipcProxy()->setSocketName(socket);
    MsgHub::ins()->initIPC(true);
    // The paired process logs in on its own runtime, connects, and sends its
    // session list.
    PeerProcess peer(socket, {}, QStringLiteral("hub_peer"));
    ASSERT_NE(waitForEvent(IMNotify::SessionList, 0, 10000), nullptr)
        << peer.errorOutput().toStdString();

    events.clear();
    VEKIM::ins()->openSession("u-echo", "echo", "Echo", "", "u-me", "peer-account", "", false);
    ASSERT_NE(waitForEvent(IMNotify::SessionMsgs), nullptr);
    EXPECT_TRUE(window()->currentRemote());

    const QString text = QStringLiteral("over the socket");
    typeAndSend(text);
    ASSERT_EQ(bubbles("echo").size(), 1);
    const BubbleView mine = bubbles("echo")[0];
    EXPECT_EQ(mine.mark, "sent");

    const HubEvent* ack = waitForEvent(IMNotify::SendAck);
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(parse(ack->data)["msg_id_"].asString(), mine.clientMsgId.toStdString());
    EXPECT_EQ(bubbles("echo")[0].mark, "sent");
    ASSERT_NE(waitForEvent(IMNotify::ReadStatusChanged), nullptr);
    ASSERT_NE(waitForEvent(IMNotify::MsgReceived), nullptr);
    settle();

    const auto shown = bubbles("echo");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].mark, "read");
    EXPECT_TRUE(shown[1].peer);
    EXPECT_EQ(shown[1].text, text);
    for (const HubEvent& e : events.list()) {
        EXPECT_TRUE(e.crossProc) << e.notify;
    }
    // Nothing of it ran on this process's runtime.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(ctl.count("nim_msglog_query_msg_async"), 0);

    MsgHub::ins()->ipcProxy()->close();
    EXPECT_TRUE(peer.waitForExit());
}

}  // namespace
