// The hub of this process in the server role when the program quits: the
// listening closes for the rest of the process.
#include <QLocalServer>
#include <QLocalSocket>

#include "IPCProxy.h"
#include "MsgHubServerRole.h"

namespace {

TEST_F(MsgHubServerRole, QuitClosesTheChannelThenLogsOutAndCleansUp) {
    auto peer = connectPeer();
    // The moment the peer's connection closes: the listening is over and the
    // runtime has not been asked to log out yet.
    QLocalSocket* accepted = nullptr;
    for (QLocalSocket* socket : hub->ipcProxy()->findChildren<QLocalSocket*>()) {
        if (socket->state() == QLocalSocket::ConnectedState) {
            accepted = socket;
        }
    }
    ASSERT_NE(accepted, nullptr);
    QLocalServer* listening = hub->ipcProxy()->findChild<QLocalServer*>();
    ASSERT_NE(listening, nullptr);
    ASSERT_TRUE(listening->isListening());
    int logoutsAtClose = -1;
    bool listeningAtClose = true;
    QObject::connect(accepted, &QIODevice::aboutToClose, [&] {
        logoutsAtClose = ctl.count("nim_client_logout");
        listeningAtClose = listening->isListening();
    });
    hub->quit();
    EXPECT_EQ(logoutsAtClose, 0);
    EXPECT_FALSE(listeningAtClose);
    // The peer's process lives only as long as its connection.
    ASSERT_TRUE(peer->waitForExit());
    EXPECT_EQ(peer->exitCode(), 0);
    settle();
    const std::vector<std::string> calls = ctl.functions();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "nim_client_logout");
    EXPECT_EQ(calls.back(), "nim_client_cleanup");
    EXPECT_EQ(ctl.count("nim_client_logout"), 1);
}

}  // namespace
