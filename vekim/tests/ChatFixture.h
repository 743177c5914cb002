#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "NimControl.h"

class ChatPage;
class MessageItem;
class SessionForm;
class QListWidget;
class QPushButton;
class QTextEdit;

// What one bubble of a page shows.
struct BubbleView {
    QString clientMsgId;
    bool peer = false;
    QString text;  // the text, or "" for a sticker
    bool sticker = false;
    QString mark;  // "sent", "read", "failed" or "" (no mark)
};

// Serves the event loop until done() holds or the time is up; returns done().
bool serveUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Destroys what waits for the event loop to destroy it.
void flushDeletes();

// The program's chat chain on the stand-in runtime loaded from disk: the IM
// client started through the hub (this process's own, in the server role),
// the private-chat manager listening to it, and no window yet.
// The manager remembers every received message per session for the life of
// the process: a test that counts what it remembers, or the receipts it sends,
// uses sessions that no other test of the program uses.
class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lets the runtime finish and its queued events reach the window.
    void settle();

    // Opens a chat in this process through the manager.
    void open(const QString& account, const QString& name = QString(),
              const QString& peerUid = QString());

    SessionForm* window() const;
    ChatPage* page(const QString& account) const;
    QList<BubbleView> bubbles(const QString& account) const;
    QTextEdit* textBox() const;
    QPushButton* sendButton() const;
    QListWidget* sessionRows() const;

    // A message of `from` as the runtime delivers it to this client.
    static Json::Value incoming(const std::string& clientMsgId, const std::string& from,
                                const std::string& body, const std::string& to = "me");
    // The runtime delivers that message now.
    void receive(const Json::Value& message);
    // The message JSONs that went out through "nim_talk_send_msg", in order.
    std::vector<Json::Value> sent() const;
    // The client message ids of the receipts sent so far, in order.
    QStringList receiptIds() const;

    static QString compact(const Json::Value& value);
    static Json::Value parse(const QString& text);

    NimControl ctl;
};
