// The IM client of a process where no IM runtime can be found: this program
// and its copy of talkglue live in a folder without the runtime.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "INimClient.h"

namespace {

using Received = std::vector<std::pair<QNIM::NIMNotification, QString>>;

// Gives queued signals and anything the runtime could still send time to arrive.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST(NoRuntimeClientTest, InitFailsAndOperationsReachNothing) {
    QNIM::INimClient* client = QNIM::insIMClient();
    QObject receiver;
    Received got;
    QObject::connect(
        client, &QNIM::INimClient::sig_client, &receiver,
        [&](QNIM::NIMNotification code, const QString& data) { got.emplace_back(code, data); },
        Qt::QueuedConnection);

    EXPECT_FALSE(client->init("app-key"));
    client->login("acc");
    spin(300);
    EXPECT_EQ(got, (Received{{QNIM::LoggingIn, "logging"}}));

    got.clear();
    client->relogin();
    client->logout();
    client->querySessionList();
    client->querySingleMsg("{id}");
    client->querySessionMsg("bob");
    client->resetUnreadCount("bob");
    client->sendMsgReceipt("{}");
    client->sendMsg(R"({"client_msg_id":"m","to_accid":"bob"})");
    spin(300);
    EXPECT_TRUE(got.empty());

    // The read state is always told, with what the missing function gave.
    client->queryMsgReadedState(R"({"client_msg_id":"m"})");
    spin(50);
    EXPECT_EQ(got, (Received{{QNIM::MsgReadState,
                              R"({"isReaded":false,"msg":"{\"client_msg_id\":\"m\"}"})"}}));
    client->cleanup();
}

}  // namespace
