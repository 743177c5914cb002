// The login hand-off and the shut-down against the real hub, facades and
// private-chat window, on the stand-in runtimes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>

#include <memory>

#include "AppKeyTable.h"
#include "HttpSet.h"
#include "IPCProxy.h"
#include "IVekIM.h"
#include "Launcher.h"
#include "MsgHub.h"
#include "cefstub/CefStandIn.h"
#include "platform/PrivateFolder.h"

namespace {

// The runtimes read where to journal once, when they first record a call; every
// case of this program shares the one file and looks at what it added.
QString journalPath() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
    return path;
}

QList<QJsonObject> journal() {
    QList<QJsonObject> entries;
    QFile file(journalPath());
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonDocument entry = QJsonDocument::fromJson(line);
            if (entry.isObject()) {
                entries << entry.object();
            }
        }
    }
    return entries;
}

class HandOff : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("NIM_STANDIN_JOURNAL", journalPath().toLocal8Bit()); }

    void SetUp() override {
        socketName_ = QStringLiteral("corvala-launcher-test-%1-%2")
                          .arg(QCoreApplication::applicationPid())
                          .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        MsgHub::ins()->ipcProxy()->setSocketName(socketName_);
        journalStart_ = journal().size();
        MIRO::HttpSet(MIRO::Environment, QStringLiteral("2"));
    }

    // The runtime calls made since the case began.
    QList<QJsonObject> newCalls() const { return journal().mid(journalStart_); }
    QStringList newFunctions() const {
        QStringList names;
        for (const QJsonObject& call : newCalls()) {
            names << call.value("fn").toString();
        }
        return names;
    }
    // The application key the IM client was started with, per start.
    QStringList initKeys() const {
        QStringList keys;
        for (const QJsonObject& call : newCalls()) {
            if (call.value("fn").toString() == QLatin1String("nim_client_init")) {
                const QByteArray settings = call.value("args").toArray().at(2).toString().toUtf8();
                keys << QJsonDocument::fromJson(settings).object().value("app_key").toString();
            }
        }
        return keys;
    }
    bool connectPeer(QLocalSocket& peer) const {
        // The hub's socket lives in the user's private folder.
        peer.connectToServer(
            QString::fromStdString(platform::PrivateFolder::pathOf(socketName_.toStdString())));
        return peer.waitForConnected(3000);
    }

    QString socketName_;
    int journalStart_ = 0;
};

TEST_F(HandOff, OnlyTheFirstCallActs) {
    Launcher launcher;
    launcher.handOff(1);
    EXPECT_TRUE(launcher.loggedIn());
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("1"));
    EXPECT_EQ(initKeys(), QStringList{AppKeyTable::key(1)});
    EXPECT_EQ(newFunctions().count(QStringLiteral("nim_chatroom_init")), 1);
    // This process serves the local socket. (The hub is one per process and
    // serves only until its first quit: this case must be the first to hand off.)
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

TEST_F(HandOff, AnEnvironmentOutsideTheTableIsIgnored) {
    Launcher launcher;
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
    VEKIM::ins()->openSession(QStringLiteral("20000001"), QStringLiteral("echo"),
                              QStringLiteral("echo"), QString(), QStringLiteral("20000002"),
                              QStringLiteral("alice"), QString(), true);
    ASSERT_TRUE(VEKIM::ins()->isSessionOpen(QStringLiteral("echo")));
    const int start = newCalls().size();

    // The private-chat window ends with its release: the moment it goes takes
    // its place among the runtimes' calls and the browser's shut-down.
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("SessionForm")) {
            window = w;
        }
    }
    ASSERT_NE(window, nullptr);
    const int cefShutdowns = CefStandIn::calls().shutdown;
    int callsAtRelease = -1;
    int cefShutdownsAtRelease = -1;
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
    if (cefShutdownsAtRelease > cefShutdowns) {
        journal.prepend(QStringLiteral("browser quit"));
    } else {
        journal << QStringLiteral("browser quit");
    }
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
    EXPECT_TRUE(newCalls().isEmpty()) << newFunctions().join(' ').toStdString();
    // The browser is stopped in every case.
    EXPECT_EQ(CefStandIn::calls().shutdown, cefShutdowns + 1);
}

}  // namespace
