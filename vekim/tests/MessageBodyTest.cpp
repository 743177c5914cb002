// What a bubble shows of a message text of any size: a hostile body shows its
// first part and a line saying the rest is not shown, in a bubble that is on
// the page; any text under the bound shows whole, exactly as its markup would.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScopedPointer>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include "ChatPage.h"
#include "EmojiCatalog.h"
#include "MessageItem.h"

namespace {

const QString kNotShown = QStringLiteral("（消息过长，其余部分未显示）");
// How many characters of a text a bubble shows at most.
constexpr int kShownLength = 5000;
// No row of a list can be higher than this; a higher bubble is not shown.
constexpr int kRowLimit = 32767;

const QChar kImage(QChar::ObjectReplacementCharacter);

// What a text edit shows: its characters, each image as the object replacement
// character and each line break as a line feed, and its images in order.
struct Shown {
    QString text;
    QStringList images;
};

Shown shownBy(const QTextDocument* document) {
    Shown shown;
    shown.text = document->toPlainText();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                shown.images << format.toImageFormat().name();
            }
        }
    }
    return shown;
}

// A bubble of `text` from the peer, added as a new message to a page that is
// shown, once the page has laid it out.
struct ShownBubble {
    explicit ShownBubble(const QString& text) : page(false) {
        page.setSession("peer", "peer-uid", "Peer", "", "me", "");
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        bubble = page.addMessage("body", "peer-uid", "peer", text, "01-02 10:00", false, true);
        edit = bubble->findChild<QTextEdit*>();
        list = page.findChild<QListWidget*>();
        EXPECT_TRUE(QTest::qWaitFor([this] { return laidOut(); }, 30000));
    }
    bool laidOut() const {
        QListWidgetItem* row = list->item(list->count() - 1);
        QScrollBar* bar = list->verticalScrollBar();
        return bubble->isVisible() && bubble->geometry() == list->visualItemRect(row) &&
               bar->value() == bar->maximum();
    }

    ChatPage page;
    MessageItem* bubble = nullptr;
    QTextEdit* edit = nullptr;
    QListWidget* list = nullptr;
};

// A turn of the mouse wheel at `at` in `widget`, delivered as the window
// system delivers it: to the widget under the mouse, then to its parents for
// as long as none takes it.
void turnWheel(QWidget* widget, const QPoint& at, int degrees) {
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
}

// A long message shows its first part in full in a bubble that does not
// scroll on its own, with the line saying the rest is not shown in view at its
// end; the wheel over the bubble scrolls the conversation.
TEST(MessageBody, ALongBubbleHasNoScrollRangeOfItsOwnAndTheWheelScrollsTheConversation) {
    ShownBubble shown(QStringLiteral("a long message ").repeated(400));
    ASSERT_TRUE(shown.laidOut());
    QTextEdit* edit = shown.edit;
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->toPlainText().endsWith(kNotShown));
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
    EXPECT_FALSE(edit->horizontalScrollBar()->isVisible());
    EXPECT_LE(edit->document()->size().height(), edit->viewport()->height());
    // The line is on the bubble's last line, inside the part of the list in view.
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    const QRect lastLine = edit->cursorRect(end);
    const QRect inList(edit->viewport()->mapTo(shown.list->viewport(), lastLine.topLeft()),
                       lastLine.size());
    EXPECT_TRUE(shown.list->viewport()->rect().contains(inList)) << inList.y();

    // From the conversation's top, a wheel turn down over the bubble's text
    // moves the conversation down, and the text stays where it was in the bubble.
    QScrollBar* conversation = shown.list->verticalScrollBar();
    ASSERT_GT(conversation->maximum(), 0);
    conversation->setValue(0);
    const QPoint over =
        edit->viewport()->mapFrom(shown.list->viewport(), shown.list->viewport()->rect().center());
    ASSERT_TRUE(edit->viewport()->rect().contains(over));
    turnWheel(edit->viewport(), over, -15);
    EXPECT_GT(conversation->value(), 0);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
}

struct HostileBody {
    const char* name;
    QString (*make)();
};

const HostileBody kHostileBodies[] = {
    {"OneLineOfAMillionCharacters",
     [] { return QStringLiteral("0123456789abcdefghij").repeated(50000); }},
    {"AHundredThousandEmojiCodes", [] { return QStringLiteral("[可爱]").repeated(100000); }},
    {"AHundredThousandOpeningBrackets", [] { return QString(100000, QLatin1Char('[')); }},
    {"Mixed",
     [] { return QStringLiteral("word [可爱] [[大笑]x] [nope] ] [ 汉字[OK]").repeated(6000); }},
    {"AHundredThousandLineFeeds", [] { return QString(100000, QLatin1Char('\n')); }},
    {"ThreeThousandShortLines", [] { return QStringLiteral("line\n").repeated(3000); }},
};

void PrintTo(const HostileBody& body, std::ostream* out) {
    *out << body.name;
}

class HostileBodies : public ::testing::TestWithParam<HostileBody> {};

// The bubble shows the display of a first part of the text, whole, then the
// line that says the rest is not shown; the bubble stands on the page, within
// the height a row can have.
TEST_P(HostileBodies, ShowTheirFirstPartAndSaySoOnThePage) {
    const QString text = GetParam().make();
    ShownBubble shown(text);
    ASSERT_TRUE(shown.laidOut());
    ASSERT_NE(shown.edit, nullptr);
    EXPECT_LT(shown.list->visualItemRect(shown.list->item(shown.list->count() - 1)).height(),
              kRowLimit);
    EXPECT_EQ(shown.edit->width(), 300);

    const Shown all = shownBy(shown.edit->document());
    ASSERT_TRUE(all.text.endsWith("\n" + kNotShown)) << all.text.right(40).toStdString();
    const QString part = all.text.left(all.text.size() - kNotShown.size() - 1);
    EXPECT_LE(part.size(), kShownLength);
    EXPECT_GT(part.size(), 1000);

    // What a bubble of the text's first thousand characters shows, this one
    // shows too, from its start.
    MessageItem first;
    first.setMessage("first", "peer-uid", "", text.left(1000), false, "01-02 10:00", false, true);
    const Shown whole = shownBy(first.findChild<QTextEdit*>()->document());
    EXPECT_FALSE(whole.text.contains(kNotShown));
    EXPECT_TRUE(part.startsWith(whole.text));
    EXPECT_EQ(all.images.mid(0, whole.images.size()), whole.images);
}

INSTANTIATE_TEST_SUITE_P(MessageBody, HostileBodies, ::testing::ValuesIn(kHostileBodies),
                         [](const ::testing::TestParamInfo<HostileBody>& info) {
                             return std::string(info.param.name);
                         });

// A text up to the bound shows whole, without the line; an emoji code across
// the bound, or a character made of two halves, is not cut in two.
TEST(MessageBody, TextsUpToTheBoundShowWhole) {
    const QString code = QStringLiteral("[可爱]");
    const QString image = EmojiCatalog().pathForCode(code);
    const QString filler(kShownLength - code.size(), QLatin1Char('x'));
    const QString pair = QString::fromUtf8("😀");  // two UTF-16 halves
    ASSERT_EQ(pair.size(), 2);
    struct Case {
        QString text;
        QString shown;  // "#" stands for an image
        int images;
    } cases[] = {
        {filler + code, filler + "#", 1},
        {filler + "x" + code, filler + "x\n" + kNotShown, 0},
        {QString(kShownLength - 1, QLatin1Char('y')) + pair,
         QString(kShownLength - 1, QLatin1Char('y')) + "\n" + kNotShown, 0},
        {QString(kShownLength - 2, QLatin1Char('y')) + pair,
         QString(kShownLength - 2, QLatin1Char('y')) + pair, 0},
        {QStringLiteral("line\n").repeated(1000), QStringLiteral("line\n").repeated(1000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.right(12).toStdString());
        MessageItem bubble;
        bubble.setMessage("id", "peer-uid", "", c.text, false, "01-02 10:00", false, true);
        const Shown shown = shownBy(bubble.findChild<QTextEdit*>()->document());
        QString expected = c.shown;
        expected.replace('#', kImage);
        EXPECT_EQ(shown.text, expected);
        EXPECT_EQ(shown.images, QStringList(QVector<QString>(c.images, image).toList()));
    }
}

// Texts whose cost is in their shaping, not their length: a grapheme cluster
// shows at most 16 code points, and a bubble at most 64 emoji code points;
// the text ends before what is beyond, with the line that says so. Ordinary
// writing, however many marks its letters carry, and ordinary messages full of
// emoji show whole.
QString repeated(const char* utf8, int times) {
    return QString::fromUtf8(utf8).repeated(times);
}

QString regionalIndicators(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        const uint letter = 0x1F1E6 + i % 26;
        text += QString::fromUcs4(&letter, 1);
    }
    return text;
}

TEST(MessageBody, ShapingBoundsEndTheTextBeforeACostlyCluster) {
    const QString letterWithMarks = QLatin1Char('a') + QString(4998, QChar(0x0301));
    const QString man = QString::fromUtf8("\U0001F468\u200D");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        QString text;
        QString shown;  // before the line, when there is one
        bool cut;
    } cases[] = {
        // One cluster of thousands of code points shows its first 16.
        {"joined men", man.repeated(1666), man.repeated(8), true},
        {"marks on one letter", letterWithMarks, letterWithMarks.left(16), true},
        {"16 code points in a cluster", letterWithMarks.left(16), letterWithMarks.left(16), false},
        {"17 code points in a cluster", letterWithMarks.left(17), letterWithMarks.left(16), true},
        {"marks after an emoji image", "[可爱]" + QString(40, QChar(0x0301)),
         kImage + QString(16, QChar(0x0301)), true},
        // Emoji code points: 64 at most, and never half a flag.
        {"regional indicators", regionalIndicators(2499), regionalIndicators(64), true},
        {"64 regional indicators", regionalIndicators(64), regionalIndicators(64), false},
        {"65 regional indicators", "x" + regionalIndicators(65), "x" + regionalIndicators(64),
         true},
        {"flags across the bound",
         "x" + repeated("\U0001F1E8\U0001F1F3", 32) + "y" + repeated("\U0001F1E8\U0001F1F3", 1),
         "x" + repeated("\U0001F1E8\U0001F1F3", 32) + "y", true},
        {"21 families", family.repeated(21), family.repeated(21), false},
        {"22 families", family.repeated(22), family.repeated(21), true},
        {"64 faces with words", repeated("hi \U0001F600 ", 64), repeated("hi \U0001F600 ", 64),
         false},
        {"65 faces", repeated("\U0001F600", 65), repeated("\U0001F600", 64), true},
        {"keycaps", repeated("1\uFE0F\u20E3", 100), repeated("1\uFE0F\u20E3", 32), true},
        // Ordinary messages full of emoji.
        {"64 faces", repeated("\U0001F600", 64), repeated("\U0001F600", 64), false},
        {"32 flags", repeated("\U0001F1E8\U0001F1F3", 32), repeated("\U0001F1E8\U0001F1F3", 32),
         false},
        {"faces on their own lines", repeated("\U0001F602\n", 64), repeated("\U0001F602\n", 64),
         false},
        {"skin tones", repeated("\U0001F44D\U0001F3FD ", 32), repeated("\U0001F44D\U0001F3FD ", 32),
         false},
        // Ordinary writing with marks, up to the length bound.
        {"decomposed accents", repeated("e\u0301", 2500), repeated("e\u0301", 2500), false},
        {"Thai", repeated("\u0E01\u0E34\u0E48", 1666), repeated("\u0E01\u0E34\u0E48", 1666), false},
        {"Devanagari", repeated("\u0915\u094D\u0937", 1666), repeated("\u0915\u094D\u0937", 1666),
         false},
        {"emoji codes of the catalogue", repeated("[可爱]", 100), QString(100, kImage), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageItem bubble;
        bubble.setMessage("id", "peer-uid", "", c.text, false, "01-02 10:00", false, true);
        const QString shown = shownBy(bubble.findChild<QTextEdit*>()->document()).text;
        EXPECT_EQ(shown, c.cut ? c.shown + "\n" + kNotShown : c.shown);
    }
}

// The document `toRichText`'s markup gives, rendered: the bubble shows ordinary
// texts exactly so, with the same characters, images and size.
QImage rendered(QTextDocument* document) {
    document->setTextWidth(276);
    const QSize size = document->size().toSize();
    QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document->drawContents(&painter);
    return image;
}

TEST(MessageBody, OrdinaryTextsShowAsTheirMarkupWould) {
    const QString texts[] = {
        QStringLiteral("hello [可爱] world"),
        QStringLiteral("[可爱][大笑][OK] [nope] ] [[色]"),
        QStringLiteral("<b>not bold</b> &amp; \"quoted\" 'single'"),
        QStringLiteral("two  spaces\tand tab\nsecond line\r\nthird\n\n"),
        QStringLiteral("汉字和表情[害羞]混在一起，还有很长的一句话需要折行显示在气泡里面"),
        QString::fromUtf8("😀 surrogate pairs 😀[可爱]"),
        QStringLiteral("averyveryverylongwordwithoutanyplacetobreakit").repeated(8),
        QStringLiteral("word [可爱] ").repeated(400),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        MessageItem bubble;
        bubble.setMessage("id", "peer-uid", "", text, false, "01-02 10:00", false, true);
        QTextDocument* shown = bubble.findChild<QTextEdit*>()->document();

        // Both laid out alike, away from the bubble's text edit, with the same
        // images from the same files.
        QScopedPointer<QTextDocument> copy(shown->clone());
        QTextDocument markup;
        markup.setDefaultFont(shown->defaultFont());
        for (const QString& name : shownBy(shown).images) {
            const QVariant image = shown->resource(QTextDocument::ImageResource, QUrl(name));
            copy->addResource(QTextDocument::ImageResource, QUrl(name), image);
            markup.addResource(QTextDocument::ImageResource, QUrl(name), image);
        }
        QTextCursor(&markup).insertHtml(
            QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>")
                .arg(MessageItem::toRichText(text)));

        const Shown fromBubble = shownBy(shown);
        const Shown fromMarkup = shownBy(&markup);
        EXPECT_EQ(fromBubble.text, fromMarkup.text);
        EXPECT_EQ(fromBubble.images, fromMarkup.images);
        EXPECT_FALSE(fromBubble.text.contains(kNotShown));
        EXPECT_EQ(rendered(copy.data()), rendered(&markup));
    }
}

}  // namespace
