// The login hand-off and the shut-down against the real hub, facades and
// private-chat window, on the stand-in runtimes.
#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <vekim/IVekIM.h>

#include "AppKeyTable.h"
#include "HandOff.h"
#include "HttpSet.h"
#include "Launcher.h"
#include "cefstub/CefStandIn.h"

namespace {

TEST_F(HandOff, AnEnvironmentOutsideTheTableIsIgnored) {
    Launcher launcher;
    // None of these is a row of the key table. The checks below show that none of them logs in,
    // calls a runtime or changes the environment set in SetUp.
    for (int env : {-1, 3, 1000}) {
        launcher.handOff(env);
    }
    EXPECT_FALSE(launcher.loggedIn());
    EXPECT_TRUE(newCalls().isEmpty());
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("2"));

    // A proper index afterwards still acts.
    launcher.handOff(0);
    EXPECT_TRUE(launcher.loggedIn());
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("0"));
    EXPECT_EQ(initKeys(), QStringList{AppKeyTable::key(0)});
    launcher.shutDown();
}

TEST_F(HandOff, ShutDownAfterALoginCleansUpInOrder) {
    Launcher launcher;
    launcher.handOff(2);
    // An open session gives the shut-down a private-chat window to release.
    VEKIM::ins()->openSession(QStringLiteral("20000001"), QStringLiteral("echo"),
                              QStringLiteral("echo"), QString(), QStringLiteral("20000002"),
                              QStringLiteral("alice"), QString(), true);
    ASSERT_TRUE(VEKIM::ins()->isSessionOpen(QStringLiteral("echo")));
    // Counts only the calls made after the login and the session opened.
    const int start = newCalls().size();

    // The private-chat window ends with its release: the moment it goes takes
    // its place among the runtimes' calls and the browser's shut-down.
    QWidget* window = nullptr;
    // The last top-level widget of the SessionForm class.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("SessionForm")) {
            window = w;
        }
    }
    ASSERT_NE(window, nullptr);
    const int cefShutdowns = CefStandIn::calls().shutdown;
    int callsAtRelease = -1;
    int cefShutdownsAtRelease = -1;
    // Records how many runtime calls, and how many browser shut-downs, had happened when the
    // window was destroyed. That turns its release into an entry in the order checked below.
    QObject::connect(window, &QObject::destroyed, [&] {
        callsAtRelease = newFunctions().size() - start;
        cefShutdownsAtRelease = CefStandIn::calls().shutdown;
    });
    launcher.shutDown();
    ASSERT_GE(callsAtRelease, 0);
    EXPECT_EQ(CefStandIn::calls().shutdown, cefShutdowns + 1);

    const QStringList calls = newFunctions().mid(start);
    QStringList journal = calls.mid(0, callsAtRelease);
    journal << QStringLiteral("window released") << calls.mid(callsAtRelease);
    // Only the browser's place relative to the window is known. If it had already stopped at the
    // release it goes first, otherwise it goes last.
    if (cefShutdownsAtRelease > cefShutdowns) {
        journal.prepend(QStringLiteral("browser quit"));
    } else {
        journal << QStringLiteral("browser quit");
    }
    // The expected order: chat-room cleanup, client logout, client cleanup, window released,
    // browser quit. All other calls are filtered out.
    const QStringList watched = {QStringLiteral("nim_chatroom_cleanup"),
                                 QStringLiteral("nim_client_logout"),
                                 QStringLiteral("nim_client_cleanup"),
                                 QStringLiteral("window released"), QStringLiteral("browser quit")};
    QStringList order;
    for (const QString& entry : journal) {
        if (watched.contains(entry)) {
            order << entry;
        }
    }
    EXPECT_EQ(order, watched) << journal.join(' ').toStdString();
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen(QStringLiteral("echo")));
}

TEST_F(HandOff, ShutDownWithoutALoginLeavesTheImSideAlone) {
    Launcher launcher;
    const int cefShutdowns = CefStandIn::calls().shutdown;
    launcher.shutDown();
    // Without a login, not one runtime call is made.
    EXPECT_TRUE(newCalls().isEmpty()) << newFunctions().join(' ').toStdString();
    // The browser is stopped in every case.
    EXPECT_EQ(CefStandIn::calls().shutdown, cefShutdowns + 1);
}

}  // namespace
