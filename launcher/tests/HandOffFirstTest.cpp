// The first login hand-off of the process: the only one that acts, and the
// one after which this process serves the local socket.
#include <QLocalSocket>
#include <QStringList>

#include "AppKeyTable.h"
#include "HandOff.h"
#include "HttpSet.h"
#include "Launcher.h"

namespace {

TEST_F(HandOff, OnlyTheFirstCallActs) {
    Launcher launcher;
    launcher.handOff(1);
    EXPECT_TRUE(launcher.loggedIn());
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("1"));
    EXPECT_EQ(initKeys(), QStringList{AppKeyTable::key(1)});
    EXPECT_EQ(newFunctions().count(QStringLiteral("nim_chatroom_init")), 1);
    // This process serves the local socket.
    QLocalSocket peer;
    ASSERT_TRUE(connectPeer(peer));

    const int callsAfterFirst = newCalls().size();
    for (int env : {0, 2, 1}) {
        launcher.handOff(env);
    }
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("1"));
    EXPECT_EQ(newCalls().size(), callsAfterFirst);
    EXPECT_EQ(peer.state(), QLocalSocket::ConnectedState);

    launcher.shutDown();
}

}  // namespace
