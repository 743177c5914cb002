/*
 * Drives the chat window as a user would, and waits for what the hub reports back, as recorded in
 * `events`. Logging in and waiting for events both serve the event loop until a condition holds.
 * Typing needs the text box to exist, so a chat must be open first.
 */
#include "EndToEndFixture.h"

#include <msghub/MsgHub.h>
#include <talkglue/INimClient.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextEdit>

EndToEndFixture::EndToEndFixture() : events(MsgHub::ins()) {}

const HubEvent* EndToEndFixture::waitForEvent(IMNotify notify, size_t from, int timeoutMs) {
    const HubEvent* found = nullptr;
    serveUntil(
        [&] {
            const std::vector<HubEvent>& seen = events.list();
            for (size_t i = from; i < seen.size(); ++i) {
                // Matches the first event of that kind at or after `from`. Clearing `events` or
                // passing a later `from` skips earlier events of the same kind.
                if (seen[i].notify == int(notify)) {
                    found = &seen[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // Stays nullptr if the wait timed out.
    return found;
}

void EndToEndFixture::loginHere() {
    bool loggedIn = false;
    const auto c = QObject::connect(
        QNIM::insIMClient(), &QNIM::INimClient::sig_client, MsgHub::ins(),
        [&loggedIn](QNIM::NIMNotification n, const QString&) {
            // Once LoggedIn has been seen, the flag stays true even if other notifications follow.
            loggedIn = loggedIn || n == QNIM::LoggedIn;
        },
        Qt::QueuedConnection);
    MsgHub::ins()->login("me");
    EXPECT_TRUE(serveUntil([&] { return loggedIn; }));
    // The lambda holds a reference to a local variable, so it must not run after this method
    // returns.
    QObject::disconnect(c);
}

void EndToEndFixture::typeAndSend(const QString& text) {
    QTextEdit* box = textBox();
    box->setFocus();
    for (const QChar c : text) {
        // Each UTF-16 code unit is handled on its own, so "你好" becomes two separate input-method
        // commits.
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
