// The private-chat window under random interleavings of what the hub
// delivers and what the user does: bursts from several peers (text, stickers,
// custom and unsupported messages, messages that are never shown, messages
// under ids already used, the same message delivered again), chats opened,
// selected and closed while their history answer races the messages that
// arrive, chats whose requests run in the paired process (their history,
// messages and read times come from there), the user's own messages, send
// results, read answers and read times, the window released and opened
// again. Whatever the window spreads over event-loop turns, each page must
// show what ChatOrderModel says: every message delivered, once, in the order
// of the times, with the marks and the receipts due.
//
// Every sequence prints its seed. CORVALA_SEED=n replays one sequence;
// CORVALA_RANDOM_SECONDS sets how long the random run goes on (default 3).
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <msghub/MsgHub.h>

#include "ChatFixture.h"
#include "ChatOrderModel.h"
#include "ChatPage.h"
#include "CloseButton.h"
#include "ImManager.h"
#include "MessageItem.h"
#include "SessionForm.h"
#include "SessionItem.h"

namespace {

// Read times that every message of the run is after, or before.
const qint64 kLongAgo = 1;
const qint64 kFarAhead = 4102444800000;  // 2100-01-01

QString joined(const QStringList& ids) {
    return ids.join(QLatin1Char(' '));
}

// Where two lists of message ids part, with a few ids on each side.
QString difference(const QStringList& shown, const QStringList& due) {
    int at = 0;
    while (at < shown.size() && at < due.size() && shown[at] == due[at]) {
        ++at;
    }
    const int from = qMax(0, at - 2);
    return QStringLiteral("%1 shown, %2 due; from #%3: shown [%4], due [%5]")
        .arg(shown.size())
        .arg(due.size())
        .arg(from)
        .arg(joined(shown.mid(from, 6)), joined(due.mid(from, 6)));
}

QString compactJson(const QJsonObject& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

class ChatOrderTest : public ChatFixture {
protected:
    // Runs one random sequence; returns false (with the failure reported)
    // when the window parted from the model.
    bool runSequence(quint64 seed, int steps);

private:
    using Random = std::mt19937_64;

    // One chat partner: what the IM service's log holds of the chat, in the
    // order it was written, and what the service has still to push.
    struct Peer {
        QString account;
        // The chat's requests run in the paired process, which also brings
        // its messages and its history.
        bool remote = false;
        QVector<QJsonObject> log;
        // Written as the chat opened, so in its history answer, and pushed
        // later: before anything newer of the chat.
        QVector<QJsonObject> unpushed;
        // History answers the paired process has still to give, oldest first.
        QVector<QJsonArray> answers;
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    Peer& somePeer() { return peers[pick(0, peers.size() - 1)]; }
    Peer* peerOf(const QString& account) {
        for (Peer& peer : peers) {
            if (peer.account == account) {
                return &peer;
            }
        }
        return nullptr;
    }

    // What the runtime delivered reaches the manager; nothing else runs.
    void deliver() {
        ctl.waitIdle();
        QCoreApplication::sendPostedEvents(MsgHub::ins(), QEvent::MetaCall);
    }
    // Everything runs until nothing is left to do anywhere.
    bool settleAll();
    QJsonObject newMessage(const Peer& peer);
    // The service pushes a message of the chat now.
    void push(const Peer& peer, const QJsonObject& message);
    void pushUnpushed(Peer& peer);
    void burst(Peer& peer, int count);
    void pushAgain(Peer& peer);
    void openChat(Peer& peer);
    void answerFromPairedProcess(Peer& peer);
    void sendOwn();
    void acknowledge();
    void readTime(const Peer& peer);
    void selectRow(int row);
    void closeChat(const QString& account);
    void closeWindowItself();

    QStringList pageIds(const QString& account) const;
    // Where a page's time lines are not right: one directly above each bubble
    // whose time text differs from the bubble's above (the first one's, from
    // no text), showing that text, and nowhere else. Empty when they are.
    QString wrongTimeLine(const QString& account) const;
    // The pages as far as they are now: each one what its first bubbles make.
    bool checkSoFar();
    // Everything due has been done: pages, marks, receipts, read queries.
    bool checkSettled();
    bool fail(const QString& what);

    Random random;
    quint64 seed = 0;
    QString prefix;
    std::unique_ptr<ChatOrderModel> model;
    std::unique_ptr<QObject> spy;
    QVector<Peer> peers;
    // Every client message id used so far, the user's own included.
    QStringList usedIds;
    // The user's own messages sent through this process's IM client.
    QStringList sentHere;
    QStringList log;
    int written = 0;
    // Hub notifications seen so far.
    int notifications = 0;
};

bool ChatOrderTest::settleAll() {
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    while (!timer.hasExpired(60000)) {
        const int before = notifications;
        ctl.waitIdle();
        QCoreApplication::processEvents();
        flushDeletes();
        const bool idle = notifications == before && !ImManager::ins()->hasWaitingMessages();
        quiet = idle ? quiet + 1 : 0;
        if (quiet >= 3) {
            return true;
        }
        QTest::qWait(1);
    }
    return fail("the window never finished its work");
}

QJsonObject ChatOrderTest::newMessage(const Peer& peer) {
    const int n = written++;
    QJsonObject message;
    message["from_id"] = peer.account;
    message["to_accid"] = "me";
    message["to_type"] = 0;
    message["talk_id"] = peer.account;
    message["server_ext"] = QStringLiteral(R"({"uid":"u-%1"})").arg(peer.account);
    // Times as the service gives them: never ahead of now, and a message
    // written later is never older.
    message["time"] = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    message["client_msg_id"] = QStringLiteral("%1m%2").arg(prefix).arg(n);
    const int kind = pick(0, 99);
    auto custom = [&message](const QString& attach) {
        message["msg_type"] = 100;
        message["msg_attach"] = attach;
    };
    if (kind < 55) {
        message["msg_type"] = 0;
        message["msg_body"] = QStringLiteral("x%1").arg(n);
    } else if (kind < 65) {
        custom(QStringLiteral(R"({"type":3,"data":{"catalog":"ajmd","chartlet":"ajmd_0%1"}})")
                   .arg(pick(1, 3)));
    } else if (kind < 70) {
        custom(QStringLiteral(R"({"type":"3","data":{"catalog":"lt","chartlet":"lt00%1"}})")
                   .arg(pick(1, 3)));
    } else if (kind < 77) {
        custom(QStringLiteral(R"({"type":104,"data":{"msg":"c%1"}})").arg(n));
    } else if (kind < 81) {
        custom(QStringLiteral(R"({"type":7,"data":{}})"));
    } else if (kind < 85) {
        message["msg_type"] = 1;
        message["msg_body"] = QStringLiteral("file %1").arg(n);
    } else if (kind < 89) {
        custom(pick(0, 1) ? QStringLiteral(R"({"type":600})")
                          : QStringLiteral(R"({"type":"600"})"));
    } else if (kind < 92) {
        custom(QStringLiteral("[%1]").arg(n));
    } else {
        message["msg_type"] = 0;
        message["msg_body"] = QStringLiteral("x%1").arg(n);
    }
    // Under an id already used: the peer's client is faulty or hostile, or
    // reuses the id of the user's own message; with the content of that
    // message or with its own.
    if (!usedIds.isEmpty() && pick(0, 99) < 15) {
        const QString reused = usedIds[pick(0, usedIds.size() - 1)];
        message["client_msg_id"] = reused;
        if (pick(0, 1) == 0) {
            for (const Peer& other : peers) {
                for (const QJsonObject& earlier : other.log) {
                    if (earlier["client_msg_id"] == reused) {
                        message["msg_type"] = earlier["msg_type"];
                        message["msg_body"] = earlier["msg_body"];
                        message["msg_attach"] = earlier["msg_attach"];
                    }
                }
            }
        }
    } else {
        usedIds << message["client_msg_id"].toString();
    }
    return message;
}

void ChatOrderTest::push(const Peer& peer, const QJsonObject& message) {
    if (peer.remote) {
        emit MsgHub::ins()->messageNotify(IMNotify::MsgReceived, compactJson(message), true);
        return;
    }
    receive(parse(compactJson(message)));
}

void ChatOrderTest::pushUnpushed(Peer& peer) {
    for (const QJsonObject& message : peer.unpushed) {
        push(peer, message);
    }
    peer.unpushed.clear();
}

void ChatOrderTest::burst(Peer& peer, int count) {
    log << QStringLiteral("burst %1 x%2").arg(peer.account).arg(count);
    pushUnpushed(peer);
    for (int i = 0; i < count; ++i) {
        const QJsonObject message = newMessage(peer);
        peer.log << message;
        push(peer, message);
    }
}

// The same message delivered once more (or the user's own echoed back by the
// service), where its chat already shows it: it must not show twice. Pushed
// alone, so that nothing newer of the chat comes before it.
void ChatOrderTest::pushAgain(Peer& peer) {
    deliver();
    if (peer.log.isEmpty()) {
        return;
    }
    const QJsonObject message = peer.log[pick(0, peer.log.size() - 1)];
    if (!model->shows(peer.account, message)) {
        return;
    }
    log << QStringLiteral("again %1 %2").arg(peer.account, message["client_msg_id"].toString());
    push(peer, message);
    deliver();
}

void ChatOrderTest::openChat(Peer& peer) {
    const bool hasPage = model->rows().contains(peer.account);
    log << QStringLiteral("open %1%2").arg(peer.account, peer.remote ? " (remote)" : "");
    if (!hasPage) {
        // Written as the chat opens: in its history, pushed only later.
        for (int i = pick(0, 3); i > 0; --i) {
            const QJsonObject message = newMessage(peer);
            peer.log << message;
            peer.unpushed << message;
        }
        // The log as the service answers it: newest first, and among one
        // time the last written first.
        QJsonArray history;
        for (int i = peer.log.size() - 1; i >= 0; --i) {
            history.append(peer.log[i]);
        }
        QVector<QJsonValue> sorted(history.begin(), history.end());
        std::stable_sort(
            sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
                return a.toObject()["time"].toDouble() > b.toObject()["time"].toDouble();
            });
        QJsonArray answer;
        for (const QJsonValue& message : sorted) {
            answer.append(message);
        }
        if (peer.remote) {
            peer.answers << answer;
        } else {
            Json::Value reply;
            reply["code"] = 200;
            reply["json"] = parse(compactJson(
                QJsonObject{{"count", answer.size()}, {"source", 0}, {"content", answer}}));
            Json::Value script;
            script["replies"].append(reply);
            ctl.script("nim_msglog_query_msg_async", script);
        }
    }
    // Messages the runtime has delivered may still wait in Qt's queue: they
    // come before the history answer, which they are in.
    VEKIM::ins()->openSession("u-" + peer.account, peer.account, peer.account, QString(), "u-me",
                              "me", QString(), !peer.remote);
    model->openSession(peer.account, peer.remote);
    ctl.waitIdle();
}

void ChatOrderTest::answerFromPairedProcess(Peer& peer) {
    if (peer.answers.isEmpty()) {
        return;
    }
    log << "history of " + peer.account;
    const QJsonArray answer = peer.answers.takeFirst();
    emit MsgHub::ins()->messageNotify(
        IMNotify::SessionMsgs,
        compactJson(QJsonObject{{"count", answer.size()}, {"source", 0}, {"content", answer}}),
        true);
}

void ChatOrderTest::sendOwn() {
    Peer* peer = peerOf(model->current());
    if (!model->hasWindow() || !textBox() || !peer) {
        return;
    }
    // Everything of the chat before it, so that the message is the newest.
    deliver();
    pushUnpushed(*peer);
    if (peer->remote) {
        // Its id is learnt from its bubble, which must not wait behind others.
        if (!settleAll()) {
            return;
        }
    } else {
        deliver();
    }
    const bool sticker = pick(0, 3) == 0;
    log << QStringLiteral("send%1 on %2").arg(sticker ? " sticker" : "", peer->account);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const int sentBefore = static_cast<int>(ChatFixture::sent().size());
    const QString text = QStringLiteral("m%1").arg(written++);
    const QString chartlet = QStringLiteral("xxy_0%1").arg(pick(1, 3));
    if (sticker) {
        window()->onSendSticker("xxy", chartlet);
    } else {
        QTest::keyClicks(textBox(), text);
        QTest::keyClick(textBox(), Qt::Key_Return);
    }
    QString id;
    if (peer->remote) {
        const QStringList ids = pageIds(peer->account);
        id = ids.isEmpty() ? QString() : ids.last();
    } else {
        const std::vector<Json::Value> out = ChatFixture::sent();
        ASSERT_EQ(static_cast<int>(out.size()), sentBefore + 1);
        id = QString::fromStdString(out.back()["client_msg_id"].asString());
        sentHere << id;
    }
    ASSERT_FALSE(id.isEmpty());
    model->sendOwn(id, sticker ? "xxy/" + chartlet : text, sticker, before);
    usedIds << id;
    // The service's log holds it from now on, as the user's message.
    QJsonObject message;
    message["client_msg_id"] = id;
    message["from_id"] = "me";
    message["to_accid"] = peer->account;
    message["to_type"] = 0;
    message["talk_id"] = peer->account;
    message["time"] = static_cast<double>(before);
    message["server_ext"] = QStringLiteral(R"({"uid":"u-me"})");
    if (sticker) {
        message["msg_type"] = 100;
        message["msg_attach"] =
            QStringLiteral(R"({"data":{"catalog":"xxy","chartlet":"%1"},"type":3})").arg(chartlet);
    } else {
        message["msg_type"] = 0;
        message["msg_body"] = text;
    }
    peer->log << message;
}

void ChatOrderTest::acknowledge() {
    if (sentHere.isEmpty()) {
        return;
    }
    const QString id = sentHere[pick(0, sentHere.size() - 1)];
    const bool ok = pick(0, 2) == 0;
    log << QStringLiteral("ack %1 %2").arg(id, ok ? "200" : "414");
    // The session of the message, as the runtime logged it.
    Json::Value ack;
    for (const Json::Value& message : ChatFixture::sent()) {
        if (message["client_msg_id"].asString() == id.toStdString()) {
            ack["talk_id"] = message["to_accid"];
        }
    }
    ack["msg_id"] = id.toStdString();
    ack["rescode"] = ok ? 200 : 414;
    ack["msg_timetag"] = Json::Int64(QDateTime::currentMSecsSinceEpoch());
    Json::Value reply;
    reply["json"] = ack;
    ctl.fire("nim_talk_reg_ack_cb", reply);
}

void ChatOrderTest::readTime(const Peer& peer) {
    const qint64 at = pick(0, 1) ? kFarAhead : kLongAgo;
    // From either process: how a page marks its bubbles is the page's own.
    const bool fromPaired = pick(0, 1) == 0;
    log << QStringLiteral("read time %1 %2%3")
               .arg(peer.account)
               .arg(at)
               .arg(fromPaired ? " (paired process)" : "");
    if (fromPaired) {
        emit MsgHub::ins()->messageNotify(
            IMNotify::ReadStatusChanged,
            compactJson(
                QJsonObject{{"sessionId", peer.account}, {"timestamp", QString::number(at)}}),
            true);
        return;
    }
    Json::Value change;
    change["status"] = 7;
    change["talk_id"] = peer.account.toStdString();
    change["msg_timetag"] = Json::Int64(at);
    Json::Value reply;
    reply["json"].append(change);
    ctl.fire("nim_msglog_reg_status_changed_cb", reply);
}

void ChatOrderTest::selectRow(int row) {
    log << QStringLiteral("select row %1").arg(row);
    window()->onSessionItemClicked(sessionRows()->item(row));
    model->selectSession(model->rows()[row]);
}

void ChatOrderTest::closeChat(const QString& account) {
    log << "close " + account;
    window()->onCloseSession(account);
    model->closeSession(account);
}

void ChatOrderTest::closeWindowItself() {
    log << "close window";
    QListWidget* rows = sessionRows();
    for (CloseButton* button : window()->findChildren<CloseButton*>()) {
        if (!rows->isAncestorOf(button)) {
            emit button->released();
            break;
        }
    }
    model->releaseWindow();
}

QStringList ChatOrderTest::pageIds(const QString& account) const {
    QStringList ids;
    ChatPage* chat = page(account);
    auto* list = chat ? chat->findChild<QListWidget*>() : nullptr;
    for (int i = 0; list && i < list->count(); ++i) {
        if (auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(i)))) {
            ids << bubble->clientMsgId();
        }
    }
    return ids;
}

QString ChatOrderTest::wrongTimeLine(const QString& account) const {
    ChatPage* chat = page(account);
    auto* list = chat ? chat->findChild<QListWidget*>() : nullptr;
    QString above;
    const QLabel* line = nullptr;
    for (int i = 0; list && i < list->count(); ++i) {
        QWidget* widget = list->itemWidget(list->item(i));
        auto* bubble = qobject_cast<MessageItem*>(widget);
        if (!bubble) {
            if (line) {
                return QStringLiteral("row %1: a second time line").arg(i);
            }
            line = widget ? widget->findChild<QLabel*>() : nullptr;
            if (!line) {
                return QStringLiteral("row %1: neither a bubble nor a time line").arg(i);
            }
            continue;
        }
        const QString text = bubble->timeText();
        if ((text != above) != (line != nullptr) || (line && line->text() != text)) {
            return QStringLiteral("row %1 (%2 '%3', above '%4'): time line '%5'")
                .arg(i)
                .arg(bubble->clientMsgId(), text, above, line ? line->text() : "none");
        }
        above = text;
        line = nullptr;
    }
    return line ? QStringLiteral("a time line at the bottom") : QString();
}

bool ChatOrderTest::checkSoFar() {
    if ((window() != nullptr) != model->hasWindow()) {
        return fail(QStringLiteral("window exists: %1, model: %2")
                        .arg(window() != nullptr)
                        .arg(model->hasWindow()));
    }
    if (!model->hasWindow()) {
        return true;
    }
    QStringList rows;
    for (int i = 0; i < sessionRows()->count(); ++i) {
        QListWidget* list = sessionRows();
        auto* row = qobject_cast<SessionItem*>(list->itemWidget(list->item(i)));
        rows << (row ? row->sessionId() : QString());
        if (!page(rows.last())) {
            return fail("no page for " + rows.last());
        }
    }
    if (rows != model->rows() || window()->currentSessionId() != model->current()) {
        return fail(QStringLiteral("rows [%1] current %2, due [%3] current %4")
                        .arg(joined(rows), window()->currentSessionId(), joined(model->rows()),
                             model->current()));
    }
    for (const QString& account : model->rows()) {
        QStringList shown = pageIds(account);
        // A full page has let older bubbles go: the settled check compares it.
        if (shown.size() >= ChatPage::kMostBubbles) {
            continue;
        }
        QStringList due;
        for (const auto& bubble : model->page(account, shown.size())) {
            due << bubble.id;
        }
        if (shown != due) {
            return fail(QStringLiteral("page %1: %2").arg(account, difference(shown, due)));
        }
        const QString wrong = wrongTimeLine(account);
        if (!wrong.isEmpty()) {
            return fail(QStringLiteral("page %1: %2").arg(account, wrong));
        }
    }
    const QStringList receipts = receiptIds();
    if (receipts != model->receipts().mid(0, receipts.size())) {
        return fail("receipts: " + difference(receipts, model->receipts()));
    }
    return true;
}

bool ChatOrderTest::checkSettled() {
    if (!checkSoFar()) {
        return false;
    }
    if (receiptIds() != model->receipts()) {
        return fail("receipts: " + difference(receiptIds(), model->receipts()));
    }
    if (ctl.count("nim_msglog_query_be_readed") != model->readStateQueries()) {
        return fail(QStringLiteral("%1 read-state queries, due %2")
                        .arg(ctl.count("nim_msglog_query_be_readed"))
                        .arg(model->readStateQueries()));
    }
    for (const QString& account : model->rows()) {
        const QList<BubbleView> shown = bubbles(account);
        const auto due = model->page(account);
        if (shown.size() != due.size()) {
            return fail(QStringLiteral("page %1 has %2 bubbles, due %3")
                            .arg(account)
                            .arg(shown.size())
                            .arg(due.size()));
        }
        for (int i = 0; i < due.size(); ++i) {
            const bool content = shown[i].sticker == due[i].sticker &&
                                 (due[i].sticker || shown[i].text == due[i].text);
            if (shown[i].clientMsgId != due[i].id || shown[i].peer == due[i].own ||
                shown[i].mark != due[i].mark || !content) {
                return fail(QStringLiteral("page %1 row %2: %3 %4 '%5' %6, due %7 %8 '%9' %10")
                                .arg(account)
                                .arg(i)
                                .arg(shown[i].clientMsgId, shown[i].peer ? "peer" : "own",
                                     shown[i].mark,
                                     shown[i].sticker ? "sticker" : "text " + shown[i].text,
                                     due[i].id, due[i].own ? "own" : "peer", due[i].mark,
                                     due[i].sticker ? "sticker" : "text " + due[i].text));
            }
        }
    }
    return true;
}

bool ChatOrderTest::fail(const QString& what) {
    ADD_FAILURE() << "seed " << seed << " (replay with CORVALA_SEED=" << seed
                  << "): " << what.toStdString()
                  << "\n  after: " << log.mid(qMax(0, log.size() - 12)).join("; ").toStdString();
    return false;
}

bool ChatOrderTest::runSequence(quint64 sequenceSeed, int steps) {
    seed = sequenceSeed;
    random.seed(seed);
    prefix = QStringLiteral("o%1-").arg(seed);
    log.clear();
    usedIds.clear();
    sentHere.clear();
    written = 0;
    ctl.reset();
    model = std::make_unique<ChatOrderModel>(QStringLiteral("me"));
    spy = std::make_unique<QObject>();
    // After the manager's own connection: each notification reaches the model
    // right after the manager has handled it.
    QObject::connect(MsgHub::ins(), &MsgHub::messageNotify, spy.get(),
                     [this](IMNotify notify, const QString& data, bool crossProc) {
                         ++notifications;
                         model->notified(notify, data, crossProc);
                     });
    peers.clear();
    for (int i = pick(2, 4); i > 0; --i) {
        Peer peer;
        peer.account = prefix + QString::number(peers.size());
        peer.remote = pick(0, 2) == 0;
        peers << peer;
    }
    bool ok = true;
    for (int step = 0; ok && step < steps; ++step) {
        const int action = pick(0, 99);
        const bool open = model->hasWindow();
        const int rows = model->rows().size();
        if (action < 20) {
            burst(somePeer(), pick(1, 60));
        } else if (action < 24) {
            pushUnpushed(somePeer());
        } else if (action < 27) {
            pushAgain(somePeer());
        } else if (action < 31) {
            answerFromPairedProcess(somePeer());
        } else if (action < 38) {
            deliver();
        } else if (action < 46) {
            log << "turn";
            QCoreApplication::processEvents();
        } else if (action < 56) {
            openChat(somePeer());
        } else if (action < 64 && open) {
            sendOwn();
        } else if (action < 68) {
            acknowledge();
        } else if (action < 72) {
            readTime(somePeer());
        } else if (action < 77 && open) {
            selectRow(pick(0, rows - 1));
        } else if (action < 82 && open) {
            closeChat(model->rows()[pick(0, rows - 1)]);
        } else if (action < 84 && open) {
            closeWindowItself();
        } else if (action < 86 && open) {
            log << "release";
            VEKIM::ins()->release();
            model->releaseWindow();
        } else if (action < 89 && open) {
            const QString account = model->rows()[pick(0, rows - 1)];
            const int value = pick(0, 1);
            log << QStringLiteral("value %1 %2").arg(account).arg(value);
            VEKIM::ins()->setSessionValue(account, value);
            model->setSessionValue(account, value);
        } else if (action < 95) {
            ok = checkSoFar();
        } else {
            log << "settle";
            ok = settleAll() && checkSettled();
        }
        ok = ok && !HasFatalFailure();
    }
    ok = ok && settleAll() && checkSettled();
    spy.reset();
    VEKIM::ins()->release();
    settleAll();
    return ok;
}

// Interleavings that parted the window from the model once.
class ChatOrderSeedTest : public ChatOrderTest, public ::testing::WithParamInterface<quint64> {};

TEST_P(ChatOrderSeedTest, TheWindowShowsWhatThePartsGive) {
    EXPECT_TRUE(runSequence(GetParam(), 40));
}

INSTANTIATE_TEST_SUITE_P(FoundBefore, ChatOrderSeedTest,
                         ::testing::Values(710327922, 3768274629, 1141756486, 3779814623,
                                           2358668886));

TEST_F(ChatOrderTest, RandomInterleavingsShowWhatThePartsGive) {
    const QByteArray given = qgetenv("CORVALA_SEED");
    if (!given.isEmpty()) {
        std::printf("ChatOrder: seed %s\n", given.constData());
        EXPECT_TRUE(runSequence(given.toULongLong(), 40));
        return;
    }
    bool secondsGiven = false;
    int seconds = qEnvironmentVariableIntValue("CORVALA_RANDOM_SECONDS", &secondsGiven);
    if (!secondsGiven) {
        seconds = 3;
    }
    const quint64 base = std::random_device{}();
    std::printf("ChatOrder: seeds from %llu\n", static_cast<unsigned long long>(base));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    int sequences = 0;
    while (!timer.hasExpired(1000LL * seconds)) {
        const quint64 next = base + sequences++;
        if (!runSequence(next, 40)) {
            break;
        }
    }
    std::printf("ChatOrder: %d sequences, seeds %llu to %llu, in %.1f s\n", sequences,
                static_cast<unsigned long long>(base),
                static_cast<unsigned long long>(base + sequences - 1), timer.elapsed() / 1000.0);
}

}  // namespace
