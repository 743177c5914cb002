#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

#include "HubEvents.h"
#include "MsgHub.h"
#include "NimControl.h"
#include "PeerProcess.h"
#include "UserInfo.h"

// The hub of this process in the server role of the local socket, on the real
// IM facade over the stand-in runtime, with paired processes on the other side:
// ipc_peer (bare frames) and hub_peer (a whole hub in the client role). The hub
// listens once per process and a quit closes the listening for good: a case
// that quits has a program of its own.
class MsgHubServerRole : public ::testing::Test {
public:
    using Message = QPair<int, QString>;
    using Messages = QList<Message>;

    static UserInfo sender();
    // The user of the paired process, whom this process's own messages never name.
    static UserInfo pairedUser();
    static Json::Value parse(const QString& text);
    // The listening side lives as long as the process: the hub is one per process.
    static QString socketName();

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Lets the runtime finish and its queued events reach the hub.
    void settle();
    // A peer in the client role, known to the hub once its greeting (a frame
    // type the hub ignores) has arrived.
    std::unique_ptr<PeerProcess> connectPeer(const QStringList& actions = {});

    MsgHub* hub = MsgHub::ins();
    NimControl ctl;
    HubEvents events{hub};
};
