#include "ChatFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <msghub/MsgHub.h>
#include <talkglue/INimClient.h>

#include "ChatPage.h"
#include "EmojiCatalog.h"
#include "ImManager.h"
#include "LoginCache.h"
#include "MessageItem.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

// done() is checked before any waiting, so a condition that already holds returns at once;
// otherwise events are served in 2 ms steps until it holds or the time is up.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs)) {
            return false;
        }
        QTest::qWait(2);
    }
    return true;
}

void flushDeletes() {
    // A null receiver with DeferredDelete runs the deleteLater requests of every object, which
    // plain event processing outside the event loop may leave pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

UserInfo me() {
    UserInfo user;
    user.token = "tok-1";
    user.uid = "u-me";
    user.userId = "1";
    user.avatar = "";
    user.name = "Me";
    user.gender = 1;
    return user;
}

// The three status images are loaded once and converted to ARGB32, as is the shown pixmap, so
// image equality compares pixels and not storage formats.
QString markOf(MessageItem* bubble) {
    static const QImage sent =
        QImage(resourceDir() + "main/msg_send.png").convertToFormat(QImage::Format_ARGB32);
    static const QImage read =
        QImage(resourceDir() + "main/msg_read.png").convertToFormat(QImage::Format_ARGB32);
    static const QImage failed =
        QImage(resourceDir() + "main/msg_fail.png").convertToFormat(QImage::Format_ARGB32);
    for (QLabel* label : bubble->findChildren<QLabel*>()) {
        // The mark label is the first 40 by 20 label, by size or maximum size; an empty pixmap
        // means no mark, and an unknown picture gives "?".
        if (label->size() != QSize(40, 20) && label->maximumSize() != QSize(40, 20)) {
            continue;
        }
        const QImage shown =
            label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        if (shown.isNull()) {
            return QString();
        }
        return shown == read     ? QStringLiteral("read")
               : shown == sent   ? QStringLiteral("sent")
               : shown == failed ? QStringLiteral("failed")
                                 : QStringLiteral("?");
    }
    return QString();
}

}  // namespace

void ChatFixture::SetUp() {
    ASSERT_TRUE(ctl.loaded());
    ctl.reset();
    LoginCache::ins()->setUserInfo(me());
    ASSERT_TRUE(MsgHub::ins()->initNIM("app-key"));
    // The launcher connects the manager once; so does every test program.
    static const bool connected = (VEKIM::ins()->init(), true);
    Q_UNUSED(connected)
    ctl.reset();
}

void ChatFixture::TearDown() {
    // Settling first lets queued messages land before the manager is released; the deletions its
    // release leaves pending are run before the client is cleaned up.
    settle();
    ImManager::ins()->release();
    flushDeletes();
    QNIM::insIMClient()->cleanup();
    ctl.waitIdle();
}

// Waits for the runtime, gives queued events 20 ms to arrive, waits again for work they started,
// then allows up to 5 s for the waiting messages to drain.
void ChatFixture::settle() {
    ctl.waitIdle();
    QTest::qWait(20);
    ctl.waitIdle();
    QCoreApplication::processEvents();
    // A burst reaches the window in turns; a slow (sanitizer) build may need
    // several of them.
    EXPECT_TRUE(QTest::qWaitFor([] { return !ImManager::ins()->hasWaitingMessages(); }, 5000))
        << "received messages still wait for their turn";
    QCoreApplication::processEvents();
}

void ChatFixture::open(const QString& account, const QString& name, const QString& peerUid) {
    // For open("echo") the peer uid is "u-echo" and the name "echo", the uid that incoming() puts
    // in server_ext.
    VEKIM::ins()->openSession(peerUid.isEmpty() ? "u-" + account : peerUid, account,
                              name.isEmpty() ? account : name, QString(), "u-me", "me", QString(),
                              true);
}

SessionForm* ChatFixture::window() const {
    SessionPresenter* presenter = ImManager::ins()->presenter();
    return presenter ? presenter->window() : nullptr;
}

ChatPage* ChatFixture::page(const QString& account) const {
    SessionForm* form = window();
    if (!form) {
        return nullptr;
    }
    // -1 means the window has no page for the account; otherwise the index points into the
    // window's first stacked widget.
    const int index = form->pageIndex(account);
    return index == -1 ? nullptr
                       : static_cast<ChatPage*>(form->findChild<QStackedWidget*>()->widget(index));
}

QList<BubbleView> ChatFixture::bubbles(const QString& account) const {
    QList<BubbleView> out;
    ChatPage* chat = page(account);
    if (!chat) {
        return out;
    }
    auto* list = chat->findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) {
        auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(i)));
        if (!bubble) {
            continue;
        }
        BubbleView view;
        view.clientMsgId = bubble->clientMsgId();
        view.peer = bubble->isPeer();
        // A bubble without a text edit is taken as a sticker and its text stays empty.
        if (auto* edit = bubble->findChild<QTextEdit*>()) {
            view.text = edit->toPlainText();
        } else {
            view.sticker = true;
        }
        view.mark = markOf(bubble);
        out << view;
    }
    return out;
}

QTextEdit* ChatFixture::textBox() const {
    for (QTextEdit* edit : window()->findChildren<QTextEdit*>()) {
        // The text box is told apart from the pages' other text edits by its placeholder; nullptr
        // if none has it.
        if (edit->placeholderText() == QStringLiteral("撩起来吧~")) {
            return edit;
        }
    }
    return nullptr;
}

QPushButton* ChatFixture::sendButton() const {
    return window()->findChild<QPushButton*>(QStringLiteral("h30_r15_main_color"));
}

QListWidget* ChatFixture::sessionRows() const {
    // The first list among the window's children is the column of sessions;
    // the pages' lists lie deeper.
    return window()->findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

Json::Value ChatFixture::incoming(const std::string& clientMsgId, const std::string& from,
                                  const std::string& body, const std::string& to) {
    Json::Value message;
    message["client_msg_id"] = clientMsgId;
    message["from_id"] = from;
    message["to_accid"] = to;
    message["to_type"] = 0;
    // The talk is the peer: the recipient when "me" sends, otherwise the sender; incoming("id",
    // "me", "hi", "bob") gets talk_id "bob".
    message["talk_id"] = from == "me" ? to : from;
    message["msg_type"] = 0;
    message["msg_body"] = body;
    message["time"] = Json::Int64(1700000000000);
    message["server_ext"] = R"({"uid":"u-)" + from + R"("})";
    return message;
}

void ChatFixture::receive(const Json::Value& message) {
    Json::Value envelope;
    envelope["rescode"] = 200;
    envelope["feature"] = 0;
    envelope["content"] = message;
    Json::Value reply;
    reply["json"] = envelope;
    // An ASSERT here returns from receive() only; the failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", reply));
}

std::vector<Json::Value> ChatFixture::sent() const {
    std::vector<Json::Value> out;
    for (const Json::Value& call : ctl.calls("nim_talk_send_msg")) {
        // The first argument of each recorded call holds the message as JSON text, parsed back
        // into a value.
        out.push_back(parse(QString::fromStdString(call[0].asString())));
    }
    return out;
}

QStringList ChatFixture::receiptIds() const {
    QStringList out;
    for (const Json::Value& call : ctl.calls("nim_msglog_send_receipt_async")) {
        out << QString::fromStdString(
            parse(QString::fromStdString(call[0].asString()))["client_msg_id"].asString());
    }
    return out;
}

QString ChatFixture::compact(const Json::Value& value) {
    Json::FastWriter writer;
    // Without the trailing line feed, the text is one line and can be compared directly with what
    // the runtime was given.
    writer.omitEndingLineFeed();
    return QString::fromStdString(writer.write(value));
}

Json::Value ChatFixture::parse(const QString& text) {
    Json::Value value;
    Json::Reader reader;
    reader.parse(text.toStdString(), value);
    return value;
}
