// The list of open sessions, its rows and the label that shortens names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "CloseButton.h"
#include "ElidedWidget.h"
#include "SessionItem.h"
#include "SessionList.h"

namespace {

// Elided labels end in this single character, not three full stops, so the checks compare against
// it.
const QChar kEllipsis(0x2026);

// The row gets the peer uid "uid-" plus the id and an empty avatar string; once it is handed to
// addSession the list deletes it on removal, so no test deletes it itself.
SessionItem* makeRow(const QString& id, const QString& name = QStringLiteral("Name")) {
    auto* row = new SessionItem;
    row->setData("uid-" + id, id, name, "");
    return row;
}

// Delivers only the pending DeferredDelete events, so widgets given to deleteLater are destroyed
// without running an event loop; the QPointer checks depend on this call.
void destroyLeftovers() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the session id of each row widget in list order; "?" stands for an item whose widget is
// not a SessionItem, so a mismatch shows in the failure message instead of crashing.
QStringList idsShown(SessionList& list) {
    QStringList ids;
    for (int i = 0; i < list.count(); ++i) {
        auto* row = qobject_cast<SessionItem*>(list.itemWidget(list.item(i)));
        ids << (row ? row->sessionId() : QStringLiteral("?"));
    }
    return ids;
}

TEST(SessionList, AddsFindsAndRemovesRows) {
    SessionList list(nullptr);
    // The list shows no scroll bars, and its Static movement keeps rows from being dragged.
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.movement(), QListView::Static);

    for (const char* id : {"a", "b", "c"}) {
        list.addSession(makeRow(id), id);
    }
    EXPECT_EQ(idsShown(list), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(list.hasSession("b"));
    EXPECT_FALSE(list.hasSession("d"));
    // Each list item takes the 130×50 size that a SessionItem is built with.
    EXPECT_EQ(list.item(0)->sizeHint(), QSize(130, 50));

    // QPointer clears itself when the widget is destroyed, which is how deletion of row "b" is
    // seen.
    QPointer<QWidget> b = list.itemWidget(list.item(1));
    list.removeSession("b");
    EXPECT_EQ(idsShown(list), QStringList({"a", "c"}));
    EXPECT_FALSE(list.hasSession("b"));
    // Removal only schedules the row widget's deletion; it is gone once deferred deletes are
    // delivered.
    destroyLeftovers();
    EXPECT_TRUE(b.isNull());

    // Removing an id never added, or one already removed, leaves the rows unchanged.
    list.removeSession("never-added");
    list.removeSession("b");
    EXPECT_EQ(idsShown(list), QStringList({"a", "c"}));
}

// Two rows may share an id, but the id lookup keeps only the latest one: removing "a" removes the
// "second" row, and the "first" row stays on screen but is no longer found by id.
TEST(SessionList, SecondRowOfAnIdTakesItsName) {
    SessionList list(nullptr);
    list.addSession(makeRow("a", "first"), "a");
    list.addSession(makeRow("a", "second"), "a");
    EXPECT_EQ(list.count(), 2);
    list.removeSession("a");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(qobject_cast<SessionItem*>(list.itemWidget(list.item(0)))->name(), "first");
    EXPECT_FALSE(list.hasSession("a"));
}

TEST(SessionItem, KeepsItsDataAndIsBuiltAsGiven) {
    // An avatar already in the cache is shown without a download.
    const QString avatar =
        "http://img.example.com/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The cache path is derived from the request URL of the avatar; the random UUID in the URL
    // gives each run a file no earlier run left behind.
    const QString cached = AvatarCache::cacheFile(AvatarCache::requestUrl(avatar));
    QDir().mkpath(QFileInfo(cached).absolutePath());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(cached, "PNG"));

    SessionItem row;
    row.setData("uid-1", "acc-1", "Alice", avatar);
    EXPECT_EQ(row.peerUid(), "uid-1");
    EXPECT_EQ(row.sessionId(), "acc-1");
    EXPECT_EQ(row.name(), "Alice");
    EXPECT_EQ(row.avatar(), avatar);
    EXPECT_EQ(row.size(), QSize(130, 50));
    auto* view = row.findChild<AvatarView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(40, 40));
    // A cached file is checked off the GUI thread before it is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->avatarPath() == cached; }, 5000));
    // Removes the test image so the cache does not keep it after the run.
    QFile::remove(cached);
    auto* label = row.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->styleSheet(), "QLabel{color:#FFFFFFFF}");
    EXPECT_EQ(label->width(), 40);
    auto* close = row.findChild<CloseButton*>();
    ASSERT_NE(close, nullptr);
    // In SignalOnly mode a click only emits; the next test shows that the row then emits
    // delSessionItem with its session id.
    EXPECT_EQ(close->closeType(), CloseButton::SignalOnly);
}

TEST(SessionItem, CloseButtonAsksToCloseItsSession) {
    SessionList list(nullptr);
    SessionItem* row = makeRow("acc-7");
    list.addSession(row, "acc-7");
    list.addSession(makeRow("acc-8"), "acc-8");
    // The window closes the session from inside the button's handler.
    QObject::connect(row, &SessionItem::delSessionItem, &list,
                     [&list](QString id) { list.removeSession(id); });
    QSignalSpy spy(row, SIGNAL(delSessionItem(QString)));
    // Shown so that the simulated mouse click reaches a visible button.
    list.show();
    QPointer<SessionItem> watched(row);
    QTest::mouseClick(row->findChild<CloseButton*>(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "acc-7");
    EXPECT_EQ(idsShown(list), QStringList({"acc-8"}));
    destroyLeftovers();
    EXPECT_TRUE(watched.isNull());
}

TEST(SessionItem, LongNameIsShortenedToTheLabel) {
    const QString name = QStringLiteral("A rather long display name");
    SessionItem row;
    row.setData("uid", "acc", name, "");
    row.show();
    // Lets the label lay out after show, which is when the name gets elided to the label's width.
    QApplication::processEvents();
    auto* label = row.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    // chopped(1) drops the ellipsis, and what remains must be a prefix of the full name.
    EXPECT_TRUE(name.startsWith(shown.chopped(1)));
    EXPECT_LT(shown.size(), name.size());
    EXPECT_EQ(row.name(), name);
}

TEST(ElidedWidget, FollowsItsWidthAndKeepsTheFullText) {
    const QString text = QStringLiteral("The whole text of a label that is too long");
    ElidedWidget<QLabel> label(true, QString());
    // With eliding on, the label keeps the full text and shows a shortened copy fitted to its
    // width.
    label.setElidedText(text);
    label.resize(60, 20);
    label.show();
    QApplication::processEvents();
    EXPECT_TRUE(label.text().endsWith(kEllipsis));
    EXPECT_EQ(label.fullText(), text);

    // Widening the label brings the full text back, so the elided copy is recomputed from the full
    // text on each resize.
    label.resize(2000, 20);
    QApplication::processEvents();
    EXPECT_EQ(label.text(), text);

    // With eliding off, the text is shown unchanged even at 60 px.
    ElidedWidget<QLabel> plain(false, QString());
    plain.resize(60, 20);
    plain.setElidedText(text);
    EXPECT_EQ(plain.text(), text);
}

}  // namespace
