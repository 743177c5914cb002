#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QString>
#include <QStringList>

// The login hand-off and the shut-down against the real hub, facades and
// private-chat window, on the stand-in runtimes. The hub is one per process and
// serves the local socket only until its first quit, which every shut-down
// after a login makes: the case that looks at the serving has a program of its
// own.
class HandOff : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // The runtimes read where to journal once, when they first record a call;
    // every case of a program shares the one file and looks at what it added.
    static QString journalPath();
    static QList<QJsonObject> journal();
    // The runtime calls made since the case began.
    QList<QJsonObject> newCalls() const;
    QStringList newFunctions() const;
    // The application key the IM client was started with, per start.
    QStringList initKeys() const;
    bool connectPeer(QLocalSocket& peer) const;

    QString socketName_;
    int journalStart_ = 0;
};
