// The session window on the real chain: hub, IM client and stand-in runtime,
// offscreen. What the user types or clicks goes out through the runtime and is
// checked in its journal.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <kvstore/KeyValueStore.h>

#include "AvatarView.h"
#include "ChatFixture.h"
#include "ChatPage.h"
#include "CloseButton.h"
#include "EmojiCatalog.h"
#include "EmojiForm.h"
#include "ImManager.h"
#include "LocalPicture.h"
#include "MessageItem.h"
#include "PrivateStorage.h"
#include "SessionForm.h"
#include "SessionItem.h"
#include "TitleBar.h"

namespace {

class SessionWindow : public ChatFixture {
protected:
    EmojiForm* picker() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<EmojiForm*>(w)) {
                return form;
            }
        }
        return nullptr;
    }
    // The close button of the row of `account`.
    CloseButton* rowCloseButton(const QString& account) const {
        QListWidget* rows = sessionRows();
        for (int i = 0; i < rows->count(); ++i) {
            auto* row = qobject_cast<SessionItem*>(rows->itemWidget(rows->item(i)));
            if (row && row->sessionId() == account) {
                return row->findChild<CloseButton*>();
            }
        }
        return nullptr;
    }
    CloseButton* headerCloseButton() const {
        return window()->findChild<TitleBar*>()->findChild<CloseButton*>();
    }
};

TEST_F(SessionWindow, WhatIsSentOfTheTextBox) {
    struct Case {
        const char* typed;
        bool sent;
    };
    const Case cases[] = {
        {"", false},    {" ", false},       {"    ", false}, {"\t", true},
        {" \n ", true}, {"hi there", true}, {"  x  ", true},
    };
    open("bob");
    size_t sentSoFar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        const QString typed = QString::fromUtf8(c.typed);
        textBox()->setPlainText(typed);
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        settle();
        const auto out = sent();
        if (c.sent) {
            ASSERT_EQ(out.size(), sentSoFar + 1);
            // Sent unchanged, spaces included; the box is emptied.
            EXPECT_EQ(QString::fromStdString(out.back()["msg_body"].asString()), typed);
            EXPECT_EQ(textBox()->toPlainText(), QString());
            ++sentSoFar;
        } else {
            EXPECT_EQ(out.size(), sentSoFar);
            EXPECT_EQ(textBox()->toPlainText(), typed);
        }
        // The button comes up again after the click that sent.
        EXPECT_FALSE(sendButton()->isDown());
    }
}

TEST_F(SessionWindow, ReturnSendsWithAnyModifierAndNeverReachesTheTextBox) {
    open("bob");
    QTextEdit* box = textBox();
    box->setFocus();
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier,
                                               Qt::ControlModifier};
    int n = 0;
    for (Qt::KeyboardModifiers modifier : modifiers) {
        const QString text = QStringLiteral("line %1").arg(++n);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return, modifier);
        settle();
        ASSERT_EQ(sent().size(), static_cast<size_t>(n));
        EXPECT_EQ(QString::fromStdString(sent().back()["msg_body"].asString()), text);
        EXPECT_EQ(box->toPlainText(), QString());
    }
    // On an empty box Return sends nothing and still adds no line.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(box->toPlainText(), QString());
    // The keypad's Enter is an ordinary key: a line break in the box.
    QTest::keyClicks(box, "a");
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(box, "b");
    settle();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("a\nb"));
    // Return on the send button sends as well.
    QTest::keyClick(sendButton(), Qt::Key_Return);
    settle();
    ASSERT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent().back()["msg_body"].asString(), "a\nb");
}

TEST_F(SessionWindow, WidthAndListFollowTheNumberOfSessions) {
    open("bob");
    SessionForm* form = window();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->width(), 550);
    EXPECT_EQ(form->height(), 600);
    EXPECT_FALSE(sessionRows()->isVisible());
    EXPECT_EQ(form->currentSessionId(), "bob");

    open("carol");
    EXPECT_EQ(form->width(), 680);
    EXPECT_TRUE(sessionRows()->isVisible());
    EXPECT_EQ(sessionRows()->count(), 2);
    EXPECT_EQ(form->currentSessionId(), "carol");

    open("dave");
    EXPECT_EQ(form->width(), 680);
    EXPECT_EQ(sessionRows()->count(), 3);

    // Closing rows brings the single-session shape back.
    QTest::mouseClick(rowCloseButton("dave"), Qt::LeftButton);
    QTest::mouseClick(rowCloseButton("carol"), Qt::LeftButton);
    flushDeletes();
    ASSERT_EQ(window(), form);
    EXPECT_EQ(sessionRows()->count(), 1);
    EXPECT_EQ(form->width(), 550);
    EXPECT_FALSE(sessionRows()->isVisible());
    EXPECT_EQ(form->currentSessionId(), "bob");
    EXPECT_EQ(form->findChild<QStackedWidget*>()->count(), 1);
}

TEST_F(SessionWindow, ReopeningAListedSessionAddsNothingAndQueriesNoHistory) {
    open("bob");
    open("carol");
    settle();
    EXPECT_EQ(ctl.count("nim_msglog_query_msg_async"), 2);
    SessionForm* form = window();
    form->showMinimized();

    open("bob");
    settle();
    EXPECT_EQ(window(), form);
    EXPECT_EQ(sessionRows()->count(), 2);
    EXPECT_EQ(form->findChild<QStackedWidget*>()->count(), 2);
    EXPECT_EQ(ctl.count("nim_msglog_query_msg_async"), 2);
    EXPECT_EQ(form->currentSessionId(), "bob");
    EXPECT_EQ(form->findChild<QStackedWidget*>()->currentWidget(), page("bob"));
    // Restored, and shown with bob's name.
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    bool nameShown = false;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        nameShown = nameShown || (label->text() == "bob" && label->isVisibleTo(form));
    }
    EXPECT_TRUE(nameShown);
}

TEST_F(SessionWindow, PeerNamesWithMarkupShowTheirCharactersAndLoadNoFile) {
    LocalPicture picture;
    ASSERT_TRUE(picture.valid());
    const QString hostile = picture.markup();
    ASSERT_TRUE(Qt::mightBeRichText(hostile));

    open("bob", hostile);
    open("carol", QStringLiteral("<b>carol</b>"));
    SessionForm* form = window();
    ASSERT_NE(form, nullptr);
    QLabel* header = nullptr;
    for (QLabel* label : form->findChild<TitleBar*>()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("<b>carol</b>")) {
            header = label;
        }
    }
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->textFormat(), Qt::PlainText);

    // The list shows both rows; back on bob's session the header names him.
    QListWidget* rows = sessionRows();
    ASSERT_EQ(rows->count(), 2);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());
    settle();
    EXPECT_EQ(form->currentSessionId(), "bob");
    EXPECT_EQ(header->text(), hostile);
    for (int i = 0; i < rows->count(); ++i) {
        auto* row = qobject_cast<SessionItem*>(rows->itemWidget(rows->item(i)));
        ASSERT_NE(row, nullptr);
        QLabel* name = row->findChild<QLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
    }
    // Nothing of the local picture is drawn anywhere in the window.
    QApplication::processEvents();
    EXPECT_FALSE(LocalPicture::drawnIn(form->grab().toImage()));
}

TEST_F(SessionWindow, MessagesGoToTheSendersPageElseTheReceivers) {
    open("bob");
    open("carol");
    // The user's own message: no page is named after the user, so it lands on
    // the receiver's.
    QTest::keyClicks(textBox(), "to carol");
    QTest::keyClick(textBox(), Qt::Key_Return);
    // bob writes while carol's page is shown.
    receive(incoming("in-1", "bob", "from bob"));
    settle();

    const auto onCarol = bubbles("carol");
    ASSERT_EQ(onCarol.size(), 1);
    EXPECT_FALSE(onCarol[0].peer);
    EXPECT_EQ(onCarol[0].text, "to carol");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(onCarol[0].clientMsgId.toStdString(), sent()[0]["client_msg_id"].asString());
    EXPECT_EQ(sent()[0]["to_accid"].asString(), "carol");

    const auto onBob = bubbles("bob");
    ASSERT_EQ(onBob.size(), 1);
    EXPECT_TRUE(onBob[0].peer);
    EXPECT_EQ(onBob[0].text, "from bob");
}

TEST_F(SessionWindow, NoticeSessionsTakeNoReplies) {
    struct Case {
        const char* name;
        bool input;
    };
    const Case cases[] = {{"官方公告", false}, {"系统通知", false}, {"Bob", true}, {"官方", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("acc-%1").arg(++n), QString::fromUtf8(c.name));
        EXPECT_EQ(textBox()->isVisibleTo(window()), c.input);
        EXPECT_EQ(sendButton()->isVisibleTo(window()), c.input);
    }
    // Selecting a row applies the same rule.
    QListWidget* rows = sessionRows();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());
    EXPECT_EQ(window()->currentSessionId(), "acc-1");
    EXPECT_FALSE(textBox()->isVisibleTo(window()));
}

TEST_F(SessionWindow, ClosingTheLastSessionDestroysTheWindowOnceBackInTheEventLoop) {
    open("lone");
    QPointer<SessionForm> form = window();
    QTest::mouseClick(rowCloseButton("lone"), Qt::LeftButton);
    // Closed, and the manager has let it go, but it is still there until the
    // event loop gets control back.
    EXPECT_EQ(ImManager::ins()->presenter(), nullptr);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
    flushDeletes();
    EXPECT_TRUE(form.isNull());

    // Until a session is opened again, incoming messages reach nobody.
    receive(incoming("in-1", "lone", "lost"));
    settle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(ImManager::ins()->receivedIn("lone").isEmpty());
    EXPECT_TRUE(receiptIds().isEmpty());

    // A new window, with an empty list.
    open("last-carol");
    ASSERT_NE(window(), nullptr);
    EXPECT_NE(window(), form.data());
    EXPECT_EQ(sessionRows()->count(), 1);
    receive(incoming("in-2", "last-carol", "kept"));
    settle();
    EXPECT_EQ(ImManager::ins()->receivedIn("last-carol").size(), 1);
    ASSERT_EQ(bubbles("last-carol").size(), 1);
}

TEST_F(SessionWindow, HeaderCloseButtonClosesEverythingAndSavesReadStates) {
    open("bob");
    open("carol");
    receive(incoming("in-1", "bob", "hi"));
    settle();
    QPointer<SessionForm> form = window();
    QTest::mouseClick(headerCloseButton(), Qt::LeftButton);
    EXPECT_EQ(ImManager::ins()->presenter(), nullptr);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
    flushDeletes();
    EXPECT_TRUE(form.isNull());
}

// Closing saves the read state of every bubble on the pages that go: a row's
// close button its own page's, the header's close button every page's, and the
// last row's close button the last page's.
TEST_F(SessionWindow, ClosingSavesTheReadStatesOfThePagesThatGo) {
    struct StoreOnTemporaryFile {
        QTemporaryDir dir;
        bool opened = PrivateStorage::GetInstance()->open(dir.filePath("private.db"));
        // One per process: back on the user's store, as a process starts.
        ~StoreOnTemporaryFile() {
            PrivateStorage::GetInstance()->open(PrivateStorage::databasePath());
        }
    } storage;
    ASSERT_TRUE(storage.opened);
    auto stored = [](const QString& session, const QString& clientMsgId) {
        int value = -1;
        KeyValueStore* kv = PrivateStorage::GetInstance()->store();
        return kv && kv->load("Session" + session, clientMsgId, value) ? QString::number(value)
                                                                       : QString("none");
    };
    open("bob");
    open("carol");
    receive(incoming("in-b", "bob", "from bob"));
    receive(incoming("in-c", "carol", "from carol"));
    settle();
    ASSERT_EQ(bubbles("bob").size(), 1);
    ASSERT_EQ(bubbles("carol").size(), 1);
    EXPECT_EQ(stored("bob", "in-b"), "none");

    QTest::mouseClick(rowCloseButton("bob"), Qt::LeftButton);
    EXPECT_EQ(stored("bob", "in-b"), "0");
    EXPECT_EQ(stored("carol", "in-c"), "none");

    QTest::mouseClick(headerCloseButton(), Qt::LeftButton);
    EXPECT_EQ(stored("carol", "in-c"), "0");
    flushDeletes();

    open("dan");
    receive(incoming("in-d", "dan", "from dan"));
    settle();
    ASSERT_EQ(bubbles("dan").size(), 1);
    QTest::mouseClick(rowCloseButton("dan"), Qt::LeftButton);
    EXPECT_EQ(stored("dan", "in-d"), "0");
    flushDeletes();
}

// Whoever brings a chat up types into its text box at once, even when another
// window of the program had the keyboard; clicking the window's buttons leaves
// the keyboard there.
TEST_F(SessionWindow, TypingGoesToTheTextBoxWheneverAChatComesUp) {
    QWidget contacts;  // another window of the program, where the user was typing
    auto* field = new QLineEdit(&contacts);
    contacts.resize(200, 100);
    contacts.show();
    const auto typeElsewhere = [&] {
        contacts.activateWindow();
        ASSERT_TRUE(serveUntil([&] { return QApplication::activeWindow() == &contacts; }));
        field->setFocus();
    };
    const auto clickRow = [this](int row) {
        QListWidget* rows = sessionRows();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          rows->visualItemRect(rows->item(row)).center());
    };
    const auto clickEmojiButton = [this] {
        for (QPushButton* button : window()->findChildren<QPushButton*>()) {
            if (button->size() == QSize(21, 21)) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        ASSERT_TRUE(serveUntil([&] { return picker()->isVisible(); }));
        emit picker()->onEmojiItemClicked(EmojiForm::Emoji, resourceDir() + "/emoji/emoji_01.png");
        picker()->hide();
        window()->activateWindow();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* session;
    };
    const Step steps[] = {
        {"the first chat opened", [&] { open("bob"); }, "bob"},
        {"a second chat opened from another window",
         [&] {
             typeElsewhere();
             open("carol");
         },
         "carol"},
        {"a listed chat opened again from another window",
         [&] {
             typeElsewhere();
             open("bob");
         },
         "bob"},
        {"another session picked in the list", [&] { clickRow(1); }, "carol"},
        {"the shown session closed",
         [&] { QTest::mouseClick(rowCloseButton("carol"), Qt::LeftButton); }, "bob"},
        {"an emoji picked", clickEmojiButton, "bob"},
        {"the send button clicked",
         [&] {
             textBox()->setPlainText("sent");
             QTest::mouseClick(sendButton(), Qt::LeftButton);
         },
         "bob"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(serveUntil([&] { return QApplication::activeWindow() == window(); }));
        EXPECT_EQ(window()->currentSessionId(), step.session);
        EXPECT_EQ(QApplication::focusWidget(), textBox());
        // What the user types lands in the box; a space opens nothing.
        textBox()->clear();
        QTest::keyClicks(QApplication::focusWidget(), "a b");
        EXPECT_EQ(textBox()->toPlainText(), "a b");
        EXPECT_FALSE(picker()->isVisible());
        textBox()->clear();
    }
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(SessionWindow, PickedEmojiAndStickersGoOutAtOnce) {
    open("bob");
    textBox()->setPlainText("draft");
    EmojiForm* emojiPicker = picker();
    ASSERT_NE(emojiPicker, nullptr);

    // An emoji image goes out as its code, in a message of its own.
    emit emojiPicker->onEmojiItemClicked(EmojiForm::Emoji, resourceDir() + "/emoji/emoji_01.png");
    // An image that is no catalogue emoji sends nothing.
    emit emojiPicker->onEmojiItemClicked(EmojiForm::Emoji, resourceDir() + "/emoji/nothing.png");
    // A sticker goes out by its set and name.
    emit emojiPicker->onEmojiItemClicked(EmojiForm::Sticker,
                                         resourceDir() + "/stickers/ajmd/ajmd003.png");
    settle();

    const auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(QString::fromStdString(out[0]["msg_body"].asString()), QStringLiteral("[可爱]"));
    EXPECT_EQ(out[1]["msg_type"].asInt(), 100);
    const Json::Value attach = parse(QString::fromStdString(out[1]["msg_attach"].asString()));
    EXPECT_EQ(attach["type"].asInt(), 3);
    EXPECT_EQ(attach["data"]["catalog"].asString(), "ajmd");
    EXPECT_EQ(attach["data"]["chartlet"].asString(), "ajmd003");
    // The box keeps what was typed.
    EXPECT_EQ(textBox()->toPlainText(), "draft");

    const auto shown = bubbles("bob");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(shown[0].sticker);
    EXPECT_TRUE(shown[1].sticker);
    EXPECT_EQ(shown[1].clientMsgId.toStdString(), out[1]["client_msg_id"].asString());
}

TEST_F(SessionWindow, TheEmojiButtonOpensThePicker) {
    open("bob");
    EmojiForm* emojiPicker = picker();
    ASSERT_NE(emojiPicker, nullptr);
    EXPECT_FALSE(emojiPicker->isVisible());
    QPushButton* emojiButton = nullptr;
    for (QPushButton* button : window()->findChildren<QPushButton*>()) {
        if (button->size() == QSize(21, 21)) {
            emojiButton = button;
        }
    }
    ASSERT_NE(emojiButton, nullptr);
    QTest::mouseClick(emojiButton, Qt::LeftButton);
    EXPECT_TRUE(emojiPicker->isVisible());
}

TEST_F(SessionWindow, HeaderAvatarAsksForThePeersHomePageOnce) {
    open("bob");
    QStringList asked;
    VEKIM::ins()->setHomePageHandler([&asked](QString uid) { asked << uid; });
    open("carol", "Carol", "u-carol-7");
    open("dave");
    open("carol", "Carol", "u-carol-7");
    AvatarView* avatar = window()->findChild<TitleBar*>()->findChild<AvatarView*>();
    ASSERT_NE(avatar, nullptr);
    QTest::mouseClick(avatar, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"u-carol-7"});
}

TEST_F(SessionWindow, APeerBubblesAvatarAsksForTheSendersHomePage) {
    open("bob");
    QStringList asked;
    VEKIM::ins()->setHomePageHandler([&asked](QString uid) { asked << uid; });
    receive(incoming("in-1", "bob", "hi"));
    QTest::keyClicks(textBox(), "mine");
    QTest::keyClick(textBox(), Qt::Key_Return);
    settle();
    QListWidget* list = page("bob")->findChild<QListWidget*>();
    AvatarView* peers = nullptr;
    AvatarView* own = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        if (auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(i)))) {
            (bubble->isPeer() ? peers : own) = bubble->findChild<AvatarView*>();
        }
    }
    ASSERT_NE(peers, nullptr);
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    QTest::mouseClick(peers, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"u-bob"});
}

TEST_F(SessionWindow, SendingRemoteOrNotFollowsTheCurrentPage) {
    VEKIM::ins()->openSession("u-bob", "bob", "Bob", "", "u-me", "me", "", true);
    EXPECT_FALSE(window()->currentRemote());
    // Nobody is paired with this process: the remote session's requests go
    // nowhere, and nothing of it touches this process's runtime.
    VEKIM::ins()->openSession("u-eve", "eve", "Eve", "", "u-me", "me", "", false);
    EXPECT_TRUE(window()->currentRemote());
    settle();
    ctl.reset();
    QTest::keyClicks(textBox(), "far");
    QTest::keyClick(textBox(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(sent().empty());
    // The hub still gave a client message id, so the bubble is there.
    ASSERT_EQ(bubbles("eve").size(), 1);

    QListWidget* rows = sessionRows();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());
    EXPECT_EQ(window()->currentSessionId(), "bob");
    EXPECT_FALSE(window()->currentRemote());
    QTest::keyClicks(textBox(), "near");
    QTest::keyClick(textBox(), Qt::Key_Return);
    settle();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0]["to_accid"].asString(), "bob");
}

TEST_F(SessionWindow, SelectingASessionSendsItsReceipts) {
    open("sel-bob");
    open("sel-carol");
    receive(incoming("in-1", "sel-bob", "one"));
    receive(incoming("in-2", "sel-bob", "two"));
    settle();
    // Not the session shown: no receipt yet.
    EXPECT_TRUE(receiptIds().isEmpty());
    QListWidget* rows = sessionRows();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->item(0)).center());
    settle();
    EXPECT_EQ(receiptIds(), (QStringList{"in-1", "in-2"}));
    // The session shown gets its receipt at once.
    receive(incoming("in-3", "sel-bob", "three"));
    settle();
    EXPECT_EQ(receiptIds(), (QStringList{"in-1", "in-2", "in-3"}));
}

}  // namespace
