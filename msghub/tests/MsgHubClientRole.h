#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QString>

#include <functional>

#include "HubEvents.h"
#include "IPCProxy.h"
#include "MsgHub.h"
#include "NimControl.h"

// The hub of this process in the client role of the local socket, on the real
// IM facade over the stand-in runtime. The server side is a bare channel in
// this process, and the exit that ends a client-role process is replaced by a
// note, so that what the hub does around it can be watched. The hub opens its
// channel once per process and a quit closes it for good: a case that quits
// has a program of its own.
class MsgHubClientRole : public ::testing::Test {
protected:
    using Message = QPair<int, QString>;
    using Messages = QList<Message>;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    void settle();
    // The frames the server side got, in order.
    Messages frames() const;
    bool waitForFrames(int count);
    static Json::Value parse(const QString& text);

    // The server side, and what the hub's channel would have ended the process with.
    static IPCProxy* server;
    static std::function<void(int)> onExit;

    MsgHub* hub = MsgHub::ins();
    NimControl ctl;
    HubEvents events{hub};
    QSignalSpy serverSpy{server, &IPCProxy::sig_ipc};
};
