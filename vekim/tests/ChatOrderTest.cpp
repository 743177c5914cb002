// The private-chat window under random interleavings of what the hub
// delivers and what the user does: bursts from several peers through the
// stand-in runtime, chats opened, selected and closed, history answers, the
// user's own messages, send results, read answers and read times, the window
// released and opened again. Whatever the window spreads over event-loop
// turns, each page must show what it would if every change were made the
// moment it was due (ChatOrderModel): each message at most once, in arrival
// order, the user's own included, and every receipt exactly as often as due.
//
// Every sequence prints its seed. CORVALA_SEED=n replays one sequence;
// CORVALA_RANDOM_SECONDS sets how long the random run goes on (default 3).
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "ChatFixture.h"
#include "ChatOrderModel.h"
#include "ChatPage.h"
#include "CloseButton.h"
#include "ImManager.h"
#include "MessageItem.h"
#include "MsgHub.h"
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

class ChatOrderTest : public ChatFixture {
protected:
    // Runs one random sequence; returns false (with the failure reported)
    // when the window parted from the model.
    bool runSequence(quint64 seed, int steps);

private:
    using Random = std::mt19937_64;

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    QString peer(int i) const { return prefix + QString::number(i); }

    // What the runtime delivered reaches the manager; nothing else runs.
    void deliver() {
        ctl.waitIdle();
        QCoreApplication::sendPostedEvents(MsgHub::ins(), QEvent::MetaCall);
    }
    // Everything runs until nothing is left to do anywhere.
    bool settleAll();
    void burst(const QString& from, int count);
    void openChat(const QString& account);
    void sendOwn();
    void acknowledge();
    void readTime(const QString& account);
    void selectRow(int row);
    void closeChat(const QString& account);
    void closeWindowItself();

    QStringList pageIds(const QString& account) const;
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
    QStringList log;
    int sent = 0;
    int received = 0;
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

void ChatOrderTest::burst(const QString& from, int count) {
    log << QStringLiteral("burst %1 x%2").arg(from).arg(count);
    for (int i = 0; i < count; ++i) {
        const std::string id = QStringLiteral("%1-in-%2").arg(from).arg(received++).toStdString();
        receive(incoming(id, from.toStdString(), "x"));
    }
}

void ChatOrderTest::openChat(const QString& account) {
    log << "open " + account;
    // Messages the runtime has logged may still wait in Qt's queue: they come
    // in the history answer too, before or after their notification.
    VEKIM::ins()->openSession("u-" + account, account, account, QString(), "u-me", "me", QString(),
                              true);
    model->openSession(account);
    ctl.waitIdle();
}

void ChatOrderTest::sendOwn() {
    if (!model->hasWindow() || !textBox()) {
        return;
    }
    log << "send on " + model->current();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QTest::keyClicks(textBox(), QStringLiteral("m%1").arg(sent++));
    QTest::keyClick(textBox(), Qt::Key_Return);
    const std::vector<Json::Value> out = ChatFixture::sent();
    ASSERT_FALSE(out.empty());
    model->sendOwn(QString::fromStdString(out.back()["client_msg_id"].asString()), before);
}

void ChatOrderTest::acknowledge() {
    const QStringList own = model->ownSent();
    if (own.isEmpty()) {
        return;
    }
    const QString id = own[pick(0, own.size() - 1)];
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

void ChatOrderTest::readTime(const QString& account) {
    const qint64 at = pick(0, 1) ? kFarAhead : kLongAgo;
    log << QStringLiteral("read time %1 %2").arg(account).arg(at);
    Json::Value change;
    change["status"] = 7;
    change["talk_id"] = account.toStdString();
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
        if (shown.removeDuplicates() > 0) {
            return fail("page " + account + " shows a message twice");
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
            if (shown[i].clientMsgId != due[i].id || shown[i].peer == due[i].own ||
                shown[i].mark != due[i].mark) {
                return fail(QStringLiteral("page %1 row %2: %3 %4 '%5', due %6 %7 '%8'")
                                .arg(account)
                                .arg(i)
                                .arg(shown[i].clientMsgId, shown[i].peer ? "peer" : "own",
                                     shown[i].mark, due[i].id, due[i].own ? "own" : "peer",
                                     due[i].mark));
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
    sent = 0;
    received = 0;
    ctl.reset();
    model = std::make_unique<ChatOrderModel>(QStringLiteral("me"));
    spy = std::make_unique<QObject>();
    // After the manager's own connection: each notification reaches the model
    // right after the manager has handled it.
    QObject::connect(MsgHub::ins(), &MsgHub::messageNotify, spy.get(),
                     [this](IMNotify notify, const QString& data, bool) {
                         ++notifications;
                         model->notified(notify, data);
                     });
    const int peers = pick(2, 4);
    bool ok = true;
    for (int step = 0; ok && step < steps; ++step) {
        const int action = pick(0, 99);
        const bool open = model->hasWindow();
        const int rows = model->rows().size();
        if (action < 22) {
            burst(peer(pick(0, peers - 1)), pick(1, 60));
        } else if (action < 32) {
            deliver();
        } else if (action < 44) {
            log << "turn";
            QCoreApplication::processEvents();
        } else if (action < 56) {
            openChat(peer(pick(0, peers - 1)));
        } else if (action < 66 && open) {
            sendOwn();
        } else if (action < 71) {
            acknowledge();
        } else if (action < 75) {
            readTime(peer(pick(0, peers - 1)));
        } else if (action < 79 && open) {
            selectRow(pick(0, rows - 1));
        } else if (action < 84 && open) {
            closeChat(model->rows()[pick(0, rows - 1)]);
        } else if (action < 86 && open) {
            closeWindowItself();
        } else if (action < 88 && open) {
            log << "release";
            VEKIM::ins()->release();
            model->releaseWindow();
        } else if (action < 91 && open) {
            const QString account = model->rows()[pick(0, rows - 1)];
            const int value = pick(0, 1);
            log << QStringLiteral("value %1 %2").arg(account).arg(value);
            VEKIM::ins()->setSessionValue(account, value);
            model->setSessionValue(account, value);
        } else if (action < 96) {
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

TEST_P(ChatOrderSeedTest, TheWindowShowsWhatHandlingEachChangeAtOnceShows) {
    EXPECT_TRUE(runSequence(GetParam(), 40));
}

INSTANTIATE_TEST_SUITE_P(FoundBefore, ChatOrderSeedTest,
                         ::testing::Values(710327922, 3768274629, 1141756486, 3779814623));

TEST_F(ChatOrderTest, RandomInterleavingsShowWhatHandlingEachChangeAtOnceShows) {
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
