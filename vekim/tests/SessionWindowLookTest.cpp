// The chat window as a user sees it on the screen: where it and its picker
// open, its page inside it, and emoji in colour. The colour emoji font is set
// up for the whole process, as the program does at start-up, so these cases
// have a program of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include "ChatPage.h"
#include "EmojiForm.h"
#include "IVekIM.h"
#include "MessageItem.h"
#include "ResourceCache.h"
#include "SessionForm.h"

namespace {

// Pixels of a clear hue: what no black, white or grey glyph leaves behind.
int colouredPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = argb.pixelColor(x, y);
            const int high = qMax(c.red(), qMax(c.green(), c.blue()));
            const int low = qMin(c.red(), qMin(c.green(), c.blue()));
            count += high - low > 80 ? 1 : 0;
        }
    }
    return count;
}

QWidget* shown(const char* className) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void open(const char* peer) {
    const QString account = QString::fromLatin1(peer);
    VEKIM::ins()->openSession(QStringLiteral("u-") + account, account, account, QString(),
                              QStringLiteral("u-me"), QStringLiteral("me"), QString(), true);
}

class SessionWindowLook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // What the program does before its first window.
        ResourceCache::GetInstance()->CacheEmoji();
    }
    void TearDown() override {
        VEKIM::ins()->release();
        QTest::qWait(0);
    }
    SessionForm* window() const { return qobject_cast<SessionForm*>(shown("SessionForm")); }
};

TEST_F(SessionWindowLook, TheChatWindowAndItsPickerOpenInTheMiddleOfTheScreen) {
    struct Case {
        const char* peer;
        int width;
    };
    // One chat: the narrow window; two: the list comes and the window widens.
    for (const Case& c : {Case{"ann", 550}, Case{"bob", 680}}) {
        SCOPED_TRACE(c.peer);
        open(c.peer);
        SessionForm* form = window();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->size(), QSize(c.width, 600));
        const QPoint offset = form->geometry().center() - screenArea().center();
        EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();
    }
    QWidget* emoji = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        emoji = widget->inherits("EmojiForm") ? widget : emoji;
    }
    ASSERT_NE(emoji, nullptr);
    const QPoint pickerOffset = emoji->geometry().center() - screenArea().center();
    EXPECT_LE(pickerOffset.manhattanLength(), 1);
}

TEST_F(SessionWindowLook, ThePageItsListAndTheScrollBarLieInsideTheWindow) {
    open("ann");
    SessionForm* form = window();
    ASSERT_NE(form, nullptr);
    auto* page = qobject_cast<ChatPage*>(form->findChild<QStackedWidget*>()->currentWidget());
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 40; ++i) {
        page->addMessage(QStringLiteral("m%1").arg(i), QStringLiteral("u-ann"),
                         QStringLiteral("ann"), QStringLiteral("line %1").arg(i),
                         QStringLiteral("01-02 10:00"), false, true);
    }
    auto* list = page->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->verticalScrollBar()->isVisible(); }));

    // The page keeps the size it is given; the list and its scroll bar fit it.
    EXPECT_EQ(page->size(), QSize(550, 350));
    const QRect inWindow = form->rect();
    const QRect pageRect(page->mapTo(form, QPoint()), page->size());
    EXPECT_TRUE(inWindow.contains(pageRect)) << pageRect.x() << " " << pageRect.width();
    const QRect listRect(list->mapTo(form, QPoint()), list->size());
    EXPECT_TRUE(pageRect.contains(listRect)) << listRect.x() << " " << listRect.width();
    QScrollBar* bar = list->verticalScrollBar();
    const QRect barRect(bar->mapTo(form, QPoint()), bar->size());
    EXPECT_TRUE(pageRect.contains(barRect)) << barRect.x() << " " << barRect.width();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

TEST_F(SessionWindowLook, EmojiShowInColourInTheBubblesAndTheTextBox) {
    // Emoji that plain text fonts carry in black and white.
    const QString emoji = QString::fromUtf8("😀❤️");

    MessageItem bubble;
    bubble.setMessage(QStringLiteral("{e}"), QStringLiteral("u-ann"), QString(), emoji, false,
                      QStringLiteral("01-02 10:00"), false, true);
    bubble.show();
    auto* text = bubble.findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_GT(colouredPixels(text->grab().toImage()), 20);

    open("ann");
    SessionForm* form = window();
    ASSERT_NE(form, nullptr);
    QTextEdit* box = nullptr;
    for (QTextEdit* edit : form->findChildren<QTextEdit*>()) {
        box = edit->placeholderText().isEmpty() ? box : edit;
    }
    ASSERT_NE(box, nullptr);
    box->setPlainText(emoji);
    EXPECT_GT(colouredPixels(box->viewport()->grab().toImage()), 20);
}

}  // namespace
