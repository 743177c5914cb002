#include "EndToEndFixture.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextEdit>

#include "INimClient.h"
#include "MsgHub.h"

void EndToEndFixture::SetUp() {
    ChatFixture::SetUp();
    connection = QObject::connect(MsgHub::ins(), &MsgHub::messageNotify,
                                  [this](IMNotify notify, const QString& data, bool cross) {
                                      events.push_back({notify, data, cross});
                                  });
}

void EndToEndFixture::TearDown() {
    QObject::disconnect(connection);
    ChatFixture::TearDown();
}

const HubEvent* EndToEndFixture::waitForEvent(IMNotify notify, size_t from, int timeoutMs) {
    const HubEvent* found = nullptr;
    serveUntil(
        [&] {
            for (size_t i = from; i < events.size(); ++i) {
                if (events[i].notify == notify) {
                    found = &events[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

void EndToEndFixture::loginHere() {
    bool loggedIn = false;
    const auto c = QObject::connect(
        QNIM::insIMClient(), &QNIM::INimClient::sig_client, MsgHub::ins(),
        [&loggedIn](QNIM::NIMNotification n, const QString&) {
            loggedIn = loggedIn || n == QNIM::LoggedIn;
        },
        Qt::QueuedConnection);
    MsgHub::ins()->login("me");
    EXPECT_TRUE(serveUntil([&] { return loggedIn; }));
    QObject::disconnect(c);
}

void EndToEndFixture::typeAndSend(const QString& text) {
    QTextEdit* box = textBox();
    box->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(box, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(box, &commit);
        }
    }
    QTest::keyClick(box, Qt::Key_Return);
}
