// Chat pages: rows and time lines, the peer's uid, send and read marks, read
// times, and the read states kept in a real SQLite file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUuid>
#include <QVariant>

#include <kvstore/KeyValueStore.h>
#include <sqlite3.h>

#include "ChatPage.h"
#include "MessageItem.h"
#include "MessageItemPresenter.h"
#include "PrivateStorage.h"

namespace {

const QString kPeer = QStringLiteral("peer-acc");
const QString kOwn = QStringLiteral("own-acc");

// A page of a session with kPeer, opened by kOwn.
struct Page {
    explicit Page(bool remote = false, const QString& peerUid = QString()) : page(remote) {
        page.setSession(kPeer, peerUid, "Peer", "", kOwn, "");
    }

    MessageItem* in(const QString& id, const QString& time, bool isNew = true, qint64 at = 0) {
        return page.addMessage(id, "peer-uid", kPeer, "text " + id, time, false, isNew, at);
    }
    MessageItem* out(const QString& id, const QString& time, bool isNew = true, qint64 at = 0) {
        return page.addMessage(id, "own-uid", kOwn, "text " + id, time, false, isNew, at);
    }

    QListWidget* list() { return page.findChild<QListWidget*>(); }

    // Each row as "msg:<id>" or "time:<text>", top to bottom.
    QStringList rows() {
        QStringList rows;
        QListWidget* l = list();
        for (int i = 0; i < l->count(); ++i) {
            QWidget* widget = l->itemWidget(l->item(i));
            if (auto* bubble = qobject_cast<MessageItem*>(widget)) {
                rows << "msg:" + bubble->clientMsgId();
            } else if (auto* label = widget ? widget->findChild<QLabel*>() : nullptr) {
                rows << "time:" + label->text();
            } else {
                rows << "?";
            }
        }
        return rows;
    }

    ChatPage page;
};

TEST(ChatPage, IsBuiltAsGiven) {
    Page p(true);
    EXPECT_TRUE(p.page.remote);
    EXPECT_EQ(p.page.sessionId(), kPeer);
    EXPECT_EQ(p.page.sessionValue, 0);
    EXPECT_EQ(p.page.size(), QSize(550, 350));
    EXPECT_EQ(p.list()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(p.list()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.list()->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_FALSE(Page(false).page.remote);
}

TEST(ChatPage, NewMessagesGetATimeLineWhenTheTimeTextChanges) {
    Page p;
    p.in("1", "01-02 10:00");
    p.out("2", "01-02 10:00");
    p.in("3", "01-02 10:01");
    p.in("4", "01-02 10:00");
    EXPECT_EQ(p.rows(), QStringList({"time:01-02 10:00", "msg:1", "msg:2", "time:01-02 10:01",
                                     "msg:3", "time:01-02 10:00", "msg:4"}));
}

TEST(ChatPage, HistoryGoesToTheTopWithEachTimeLineAboveTheFirstMessageOfItsGroup) {
    Page p;
    // History arrives newest first: two messages of the newest minute, one of
    // an older one, three of the oldest.
    p.in("a", "01-03 08:00", false);
    p.out("b", "01-03 08:00", false);
    p.in("c", "01-02 10:00", false);
    p.out("d", "01-01 09:00", false);
    p.in("e", "01-01 09:00", false);
    p.in("f", "01-01 09:00", false);
    const QStringList history = {
        "time:01-01 09:00", "msg:f", "msg:e", "msg:d", "time:01-02 10:00", "msg:c",
        "time:01-03 08:00", "msg:b", "msg:a"};
    EXPECT_EQ(p.rows(), history);
    // A message of now compares with the newest message on the page.
    p.in("g", "01-03 08:00");
    EXPECT_EQ(p.rows(), history + QStringList({"msg:g"}));
    p.in("h", "01-01 09:00");
    EXPECT_EQ(p.rows(), history + QStringList({"msg:g", "time:01-01 09:00", "msg:h"}));
}

TEST(ChatPage, HistoryBelowNewMessagesAndMessagesWithoutTimeText) {
    // New messages first, then history of the same minute and of an older one.
    Page p;
    p.in("n", "01-02 10:00");
    p.in("o", "01-02 10:00", false);
    p.in("p", "01-01 09:00", false);
    p.in("q", "01-02 10:00");
    EXPECT_EQ(p.rows(), QStringList({"time:01-01 09:00", "msg:p", "time:01-02 10:00", "msg:o",
                                     "msg:n", "msg:q"}));
    // A message without a time text gets no line, at the top as at the bottom.
    Page blank;
    blank.in("x", "", false);
    blank.in("y", "", false);
    blank.in("z", "");
    EXPECT_EQ(blank.rows(), QStringList({"msg:y", "msg:x", "msg:z"}));
}

TEST(ChatPage, HistoryAfterNewerMessagesStandsInTheOrderOfTimesWithItsTimeLines) {
    Page p;
    p.in("a", "10:00", true, 100);
    p.in("c", "10:02", true, 300);
    // Between two messages of other minutes: a line of its own.
    p.in("b", "10:01", false, 200);
    EXPECT_EQ(p.rows(),
              QStringList({"time:10:00", "msg:a", "time:10:01", "msg:b", "time:10:02", "msg:c"}));
    // First of the group below it: it takes over that group's line.
    p.out("b2", "10:02", false, 250);
    // Last of the group above it: no line, and the group below keeps its own.
    p.in("x", "10:00", false, 150);
    // Newer than everything on the page: at the bottom.
    p.in("y", "10:05", false, 1000);
    // A message of the same time as one on the page goes above it.
    p.in("w", "10:00", false, 100);
    const QStringList rows = {"time:10:00", "msg:w",  "msg:a", "msg:x",      "time:10:01", "msg:b",
                              "time:10:02", "msg:b2", "msg:c", "time:10:05", "msg:y"};
    EXPECT_EQ(p.rows(), rows);
    // A message of now compares with the one above it, as ever.
    p.in("z", "10:05", true, 1100);
    EXPECT_EQ(p.rows(), rows + QStringList({"msg:z"}));

    // A message whose time text differs from both neighbours of one group
    // (the local clock was changed) splits it: lines above it and below it.
    Page split;
    split.in("p", "10:00", true, 100);
    split.in("q", "10:00", true, 300);
    split.in("m", "10:07", false, 200);
    EXPECT_EQ(split.rows(),
              QStringList({"time:10:00", "msg:p", "time:10:07", "msg:m", "time:10:00", "msg:q"}));
}

TEST(ChatPage, AShownPageTakesABurstAtOnceAndLaysItOutOnceBackInTheEventLoop) {
    Page p;
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    for (int i = 0; i < 40; ++i) {
        p.in(QString::number(i), "10:00");
    }
    // Every row is there at once, also for whoever walks them meanwhile.
    EXPECT_EQ(p.rows().size(), 41);
    p.page.updateMessageState("0", false, false);
    QTest::qWait(20);
    EXPECT_TRUE(p.list()->isVisible());
    QScrollBar* bar = p.list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last bubble is placed where its row is.
    QListWidgetItem* last = p.list()->item(p.list()->count() - 1);
    EXPECT_EQ(p.list()->itemWidget(last)->geometry(), p.list()->visualItemRect(last));
}

// Which row widgets are shown, and whether each shown one sits on its row.
struct Shown {
    QList<int> rows;
    bool placed = true;
};

Shown shownRows(QListWidget* list) {
    Shown shown;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        QWidget* widget = list->itemWidget(row);
        if (widget && widget->isVisible()) {
            shown.rows << i;
            shown.placed = shown.placed && widget->geometry() == list->visualItemRect(row) &&
                           widget->geometry().intersects(list->viewport()->rect());
        }
    }
    return shown;
}

TEST(ChatPage, OnlyTheRowsInViewShowTheirWidgetsWhereverTheListIsScrolled) {
    Page p;
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    // As many as a page holds, but for room for one more.
    const int bubbles = ChatPage::kMostBubbles - 10;
    for (int i = 0; i < bubbles; ++i) {
        p.in(QString::number(i), QString::number(i / 10));
    }
    QTest::qWait(20);
    QListWidget* list = p.list();
    ASSERT_EQ(list->count(), bubbles + bubbles / 10);
    Shown shown = shownRows(list);
    ASSERT_FALSE(shown.rows.isEmpty());
    EXPECT_LT(shown.rows.size(), 20);
    EXPECT_TRUE(shown.placed);
    EXPECT_EQ(shown.rows.last(), list->count() - 1);

    // Scrolled by the bar, by a step and to the top: the rows in view follow.
    QScrollBar* bar = list->verticalScrollBar();
    for (int value : {bar->maximum() / 2, bar->maximum() / 2 + 7, 0}) {
        bar->setValue(value);
        QTest::qWait(5);
        shown = shownRows(list);
        ASSERT_FALSE(shown.rows.isEmpty()) << value;
        EXPECT_LT(shown.rows.size(), 20) << value;
        EXPECT_TRUE(shown.placed) << value;
        const QModelIndex top = list->indexAt(QPoint(10, 0));
        EXPECT_EQ(shown.rows.first(), top.row()) << value;
    }
    EXPECT_EQ(shown.rows.first(), 0);

    // History put at the top while it is in view shows at once.
    p.in("old", "00", false);
    QTest::qWait(20);
    bar->setValue(0);
    QTest::qWait(5);
    shown = shownRows(list);
    EXPECT_TRUE(shown.placed);
    EXPECT_EQ(shown.rows.first(), 0);
}

TEST(ChatPage, APageFilledWhileHiddenShowsTheRowsInViewOnceShown) {
    Page p;
    for (int i = 0; i < 100; ++i) {
        p.in(QString::number(i), "10:00");
    }
    QTest::qWait(5);
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    QTest::qWait(20);
    const Shown shown = shownRows(p.list());
    ASSERT_FALSE(shown.rows.isEmpty());
    EXPECT_LT(shown.rows.size(), 20);
    EXPECT_TRUE(shown.placed);
}

// A bubble's widgets are polished once, where they live: the text edit is not
// polished again, under its style sheet, when the bubble moves into its row.
class StyleEvents : public QObject {
public:
    StyleEvents() { qApp->installEventFilter(this); }
    ~StyleEvents() override { qApp->removeEventFilter(this); }
    QHash<QObject*, int> polishes;
    QHash<QObject*, int> restyles;  // style changes after the first polish

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!qobject_cast<QTextEdit*>(object)) {
            return false;
        }
        if (event->type() == QEvent::Polish) {
            ++polishes[object];
        } else if (event->type() == QEvent::StyleChange && polishes.value(object) > 0) {
            ++restyles[object];
        }
        return false;
    }
};

TEST(ChatPage, TextBubblesArePolishedOnce) {
    Page p;
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    StyleEvents events;
    for (int i = 0; i < 5; ++i) {
        p.in(QString::number(i), "10:00", i % 2);
        p.out("o" + QString::number(i), "10:01");
    }
    QTest::qWait(20);
    ASSERT_EQ(events.polishes.size(), 10);
    for (auto it = events.polishes.begin(); it != events.polishes.end(); ++it) {
        EXPECT_EQ(it.value(), 1);
        EXPECT_EQ(events.restyles.value(it.key()), 0);
    }
}

TEST(ChatPage, RowsAreAsHighAsTheirWidgets) {
    Page p;
    MessageItem* bubble = p.in("1", "01-02 10:00");
    QListWidget* list = p.list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->sizeHint().height(), bubble->height());
    EXPECT_GT(list->item(1)->sizeHint().height(), 40);
    EXPECT_GT(list->item(0)->sizeHint().height(), 10);
}

TEST(ChatPage, FirstIncomingMessageTellsThePeerUid) {
    Page p;
    p.page.addMessage("1", "own-uid", kOwn, "x", "t", false, true);
    EXPECT_EQ(p.page.peerUid, "");
    p.page.addMessage("2", "", kPeer, "x", "t", false, true);
    EXPECT_EQ(p.page.peerUid, "");
    p.page.addMessage("3", "first-uid", kPeer, "x", "t", false, false);
    EXPECT_EQ(p.page.peerUid, "first-uid");
    p.page.addMessage("4", "second-uid", kPeer, "x", "t", false, true);
    EXPECT_EQ(p.page.peerUid, "first-uid");

    Page known(false, "known-uid");
    known.in("1", "t");
    EXPECT_EQ(known.page.peerUid, "known-uid");
}

TEST(ChatPage, OwnMessagesStartWithTheSentMark) {
    Page p;
    MessageItem* own = p.out("1", "t");
    MessageItem* peer = p.in("2", "t");
    // The sender decides, not the uid: a peer message with the user's uid is still the peer's.
    MessageItem* odd = p.page.addMessage("3", "own-uid", "someone", "x", "t", false, true);
    EXPECT_FALSE(own->isPeer());
    ASSERT_NE(own->findChild<QLabel*>(), nullptr);
    EXPECT_FALSE(own->findChild<QLabel*>()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(peer->isPeer());
    EXPECT_EQ(peer->findChild<QLabel*>(), nullptr);
    EXPECT_TRUE(odd->isPeer());
}

TEST(ChatPage, SendResultsAndReceiptsReachTheirBubble) {
    Page p;
    MessageItem* first = p.out("1", "t");
    MessageItem* second = p.out("2", "t");

    p.page.updateMessageState("2", true, true);
    EXPECT_TRUE(second->isRead());
    EXPECT_FALSE(first->isRead());

    p.page.updateMessageState("2", true, false);
    EXPECT_TRUE(second->isRead());

    // A failed send takes the read mark away and shows the failed one.
    p.page.updateMessageState("2", false, false);
    EXPECT_FALSE(second->isRead());
    EXPECT_TRUE(second->sendFailed());
    EXPECT_FALSE(first->sendFailed());

    p.page.updateMessageState("unknown", true, true);
    EXPECT_FALSE(first->isRead());
    EXPECT_FALSE(second->isRead());

    // A later success, with the peer's read, replaces it.
    p.page.updateMessageState("2", true, true);
    EXPECT_FALSE(second->sendFailed());
    EXPECT_TRUE(second->isRead());
}

TEST(ChatPage, RemotePageMarksEveryOwnUnreadBubbleOnAReadTime) {
    Page p(true);
    MessageItem* old = p.out("1", "t", true, 1000);
    MessageItem* later = p.out("2", "t", true, 9000000000000);
    MessageItem* untimed = p.out("3", "t");
    MessageItem* peer = p.in("4", "t", true, 1000);
    p.page.markReadUpTo("2000");
    EXPECT_TRUE(old->isRead());
    EXPECT_TRUE(later->isRead());
    EXPECT_TRUE(untimed->isRead());
    EXPECT_FALSE(peer->isRead());
}

TEST(ChatPage, LocalPageMarksOwnBubblesUpToTheReadTime) {
    Page p(false);
    MessageItem* before = p.out("1", "t", true, 1000);
    MessageItem* at = p.out("2", "t", true, 2000);
    MessageItem* after = p.out("3", "t", true, 3000);
    MessageItem* untimed = p.out("4", "t");
    MessageItem* history = p.out("5", "t", false, 500);

    p.page.markReadUpTo("not a time");
    p.page.markReadUpTo("");
    for (MessageItem* b : {before, at, after, untimed, history}) {
        EXPECT_FALSE(b->isRead());
    }

    p.page.markReadUpTo("2000");
    EXPECT_TRUE(before->isRead());
    EXPECT_TRUE(at->isRead());
    EXPECT_FALSE(after->isRead());
    EXPECT_FALSE(untimed->isRead());
    EXPECT_TRUE(history->isRead());

    p.page.markReadUpTo("99999999999999");
    EXPECT_TRUE(after->isRead());
    EXPECT_FALSE(untimed->isRead());
}

TEST(ChatPage, BubblesMadeWhileTheSessionValueIsSetKeepTheirStateOnReadTimes) {
    for (bool remote : {true, false}) {
        SCOPED_TRACE(remote);
        Page p(remote);
        p.page.sessionValue = 1;
        MessageItem* kept = p.out("1", "t", true, 1000);
        p.page.sessionValue = 0;
        MessageItem* marked = p.out("2", "t", true, 1000);
        EXPECT_EQ(kept->noReadTime(), 1);
        EXPECT_EQ(marked->noReadTime(), 0);

        p.page.markReadUpTo("5000");
        EXPECT_FALSE(kept->isRead());
        EXPECT_TRUE(marked->isRead());

        p.page.updateMessageState("1", true, true);
        EXPECT_TRUE(kept->isRead());
    }
}

// Pages with the private storage opened on a database file of their own.
class ChatPageStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("private.db");
        ASSERT_TRUE(PrivateStorage::GetInstance()->open(path));
        store = PrivateStorage::GetInstance()->store();
        ASSERT_NE(store, nullptr);

        // A second connection to the file sees whether anything was written.
        watcherName = QUuid::createUuid().toString();
        QSqlDatabase watcher = QSqlDatabase::addDatabase("QSQLITE", watcherName);
        watcher.setDatabaseName(path);
        ASSERT_TRUE(watcher.open());
    }

    void TearDown() override {
        QSqlDatabase::database(watcherName).close();
        QSqlDatabase::removeDatabase(watcherName);
        // One per process: back on the user's store, as a process starts.
        PrivateStorage::GetInstance()->open(PrivateStorage::databasePath());
    }

    // Changes whenever another connection has written to the file.
    qint64 dataVersion() {
        QSqlQuery query(QSqlDatabase::database(watcherName));
        EXPECT_TRUE(query.exec("PRAGMA data_version"));
        EXPECT_TRUE(query.next());
        return query.value(0).toLongLong();
    }

    // The stored rows of a session's table, key -> value.
    QMap<QString, QString> rows(const QString& session) {
        QMap<QString, QString> map;
        QSqlQuery query(QSqlDatabase::database(watcherName));
        if (query.exec("SELECT key, value FROM \"Session" + session + "\"")) {
            while (query.next()) {
                EXPECT_FALSE(map.contains(query.value(0).toString()));
                map.insert(query.value(0).toString(), query.value(1).toString());
            }
        }
        return map;
    }

    QTemporaryDir dir;
    QString path;
    QString watcherName;
    KeyValueStore* store = nullptr;
};

TEST_F(ChatPageStore, SavesEveryBubblesReadState) {
    Page p;
    p.out("{a}", "t");
    p.out("{b}", "t");
    p.in("{c}", "t");
    p.page.updateMessageState("{a}", true, true);
    p.page.saveStates();
    using Rows = QMap<QString, QString>;
    EXPECT_EQ(rows(kPeer), (Rows{{"{a}", "1"}, {"{b}", "0"}, {"{c}", "0"}}));

    // A changed state replaces its row.
    p.page.updateMessageState("{b}", true, true);
    p.page.updateMessageState("{a}", false, false);
    p.page.saveStates();
    EXPECT_EQ(rows(kPeer), (Rows{{"{a}", "0"}, {"{b}", "1"}, {"{c}", "0"}}));
}

TEST_F(ChatPageStore, WritesNothingWhenTheStoredStatesMatch) {
    Page p;
    p.out("{a}", "t");
    p.out("{b}", "t");
    p.in("{c}", "t");
    p.page.updateMessageState("{b}", true, true);
    p.page.saveStates();
    const qint64 before = dataVersion();

    p.page.saveStates();
    EXPECT_EQ(dataVersion(), before);

    // Another page of the same session with the same states writes nothing either.
    Page again;
    again.out("{b}", "t");
    again.page.updateMessageState("{b}", true, true);
    again.page.saveStates();
    EXPECT_EQ(dataVersion(), before);

    // Only a differing state writes.
    again.page.updateMessageState("{b}", false, false);
    again.page.saveStates();
    EXPECT_NE(dataVersion(), before);
}

TEST_F(ChatPageStore, PresenterReadsAndWritesTheSessionTable) {
    Page p;
    MessageItemPresenter* presenter = p.out("{a}", "t")->presenter();
    EXPECT_FALSE(presenter->hasReadState("s1", "{a}"));
    EXPECT_FALSE(presenter->readState("s1", "{a}"));

    EXPECT_TRUE(presenter->saveReadState("s1", "{a}", true));
    EXPECT_TRUE(presenter->hasReadState("s1", "{a}"));
    EXPECT_TRUE(presenter->readState("s1", "{a}"));
    EXPECT_FALSE(presenter->hasReadState("s2", "{a}"));

    EXPECT_TRUE(presenter->saveReadState("s1", "{a}", false));
    EXPECT_TRUE(presenter->hasReadState("s1", "{a}"));
    EXPECT_FALSE(presenter->readState("s1", "{a}"));

    // Any other stored value is no read state of "read".
    ASSERT_TRUE(store->save("Sessions1", "{x}", QString("2")));
    EXPECT_TRUE(presenter->hasReadState("s1", "{x}"));
    EXPECT_FALSE(presenter->readState("s1", "{x}"));
    EXPECT_EQ(rows("s1").size(), 2);
}

TEST(ChatPageNoStore, SavingWithoutAStoreDoesNothing) {
    struct BackToTheUsersStore {
        ~BackToTheUsersStore() {
            PrivateStorage::GetInstance()->open(PrivateStorage::databasePath());
        }
    } back;
    PrivateStorage::GetInstance()->close();
    ASSERT_EQ(PrivateStorage::GetInstance()->store(), nullptr);
    Page p;
    MessageItem* bubble = p.out("{a}", "t");
    p.page.saveStates();
    EXPECT_FALSE(bubble->presenter()->hasReadState(kPeer, "{a}"));
    EXPECT_FALSE(bubble->presenter()->saveReadState(kPeer, "{a}", true));
}

}  // namespace

// Counts the transactions committed on the store's own connection.
class CommitCounter {
public:
    CommitCounter() {
        const QVariant handle = QSqlDatabase::database("PrivateStorage", false).driver()->handle();
        connection = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_commit_hook(connection, &CommitCounter::onCommit, this);
    }
    ~CommitCounter() { sqlite3_commit_hook(connection, nullptr, nullptr); }
    int commits = 0;

private:
    static int onCommit(void* self) {
        ++static_cast<CommitCounter*>(self)->commits;
        return 0;
    }
    sqlite3* connection = nullptr;
};

TEST_F(ChatPageStore, APageHoldsTheNewestBubblesUnderALineAndSavesEveryStateInOneTransaction) {
    Page p;
    QLabel* note = nullptr;
    for (QLabel* label : p.page.findChildren<QLabel*>()) {
        if (label->text() == ChatPage::earlierNotShownText()) {
            note = label;
        }
    }
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden());

    const int total = ChatPage::kMostBubbles + 50;
    for (int i = 0; i < total; ++i) {
        // Ten messages a time line.
        const QString time = QStringLiteral("t%1").arg(i / 10);
        i % 3 ? p.in(QStringLiteral("{%1}").arg(i), time)
              : p.out(QStringLiteral("{%1}").arg(i), time);
    }
    p.page.updateMessageState("{3}", true, true);
    // An own bubble still shown.
    const int lastOwn = (total - 1) / 3 * 3;
    p.page.updateMessageState(QStringLiteral("{%1}").arg(lastOwn), true, true);
    const QStringList shown = p.rows();
    const QStringList bubbles = shown.filter(QRegularExpression("^msg:"));
    ASSERT_EQ(bubbles.size(), ChatPage::kMostBubbles);
    EXPECT_EQ(bubbles.first(), "msg:{50}");
    EXPECT_EQ(bubbles.last(), QStringLiteral("msg:{%1}").arg(total - 1));
    // The first group still shown keeps its line; the groups gone took theirs.
    EXPECT_EQ(shown.first(), "time:t5");
    EXPECT_EQ(shown.filter(QRegularExpression("^time:")).size(), ChatPage::kMostBubbles / 10);
    EXPECT_FALSE(note->isHidden());

    // The states of the bubbles gone are kept too; all of them, in one go.
    CommitCounter counter;
    p.page.saveStates();
    EXPECT_LE(counter.commits, 1);
    const QMap<QString, QString> stored = rows(kPeer);
    EXPECT_EQ(stored.size(), total);
    EXPECT_EQ(stored.value("{3}"), "0");  // read only after it had gone
    EXPECT_EQ(stored.value(QStringLiteral("{%1}").arg(lastOwn)), "1");
}

TEST_F(ChatPageStore, ClosingAFullPageCommitsOnce) {
    Page p;
    for (int i = 0; i < ChatPage::kMostBubbles; ++i) {
        p.out(QStringLiteral("{%1}").arg(i), "t");
    }
    CommitCounter counter;
    p.page.saveStates();
    EXPECT_EQ(counter.commits, 1);
    EXPECT_EQ(rows(kPeer).size(), ChatPage::kMostBubbles);
}
