// Message bubbles: marks, emoji text, sizing of the text, avatar address, nine-slice
// pixmaps.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QScopedPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUuid>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "ChatPage.h"
#include "EmojiCatalog.h"
#include "MessageItem.h"
#include "SessionItem.h"

namespace {

// Tests message bubbles built by setMessage, reading back what their child widgets show: the
// QTextEdit's document for text, emoji images and sizing, and QLabels for the send marks and
// stickers. Shown gathers a document's plain text and its image names in order, so each emoji test
// checks text and image placement together. imageOf and markOf bring images to one format so
// equality compares pixels only. Other tests cover the layout order, the style sheet, avatar
// addresses resolved through AvatarCache files that BubbleAvatar writes and removes after each
// test, ninePatch stretching, and the meta-objects' own method lists.
const QChar kImage(QChar::ObjectReplacementCharacter);

// The catalogue's path for a code is both the expected image name and the resource URL, so the
// tests follow whatever file the catalogue maps a code to.
QString emoji(const char* code) {
    return EmojiCatalog().pathForCode(QString::fromUtf8(code));
}

// A missing file gives a null image, which callers assert against before comparing.
QImage imageOf(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// A label with no pixmap gives a null image here.
QImage markOf(const QLabel* label) {
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A bubble built as the page builds it.
struct Bubble {
    // The avatar comes third and the sticker flag fifth; the seventh argument stays false, so no
    // read-time count is set for these bubbles.
    explicit Bubble(const QString& content, bool isPeer, bool isSticker = false,
                    const QString& avatar = QString()) {
        item.setMessage(QStringLiteral("{id}"), QStringLiteral("uid"), avatar, content, isSticker,
                        QStringLiteral("01-02 10:00"), false, isPeer);
    }
    // Null for a sticker bubble, which has no text edit.
    QTextEdit* edit() { return item.findChild<QTextEdit*>(); }
    // The first QLabel child; a peer text bubble has none, so this is null there.
    QLabel* status() { return item.findChild<QLabel*>(); }

    MessageItem item;
};

// The text a bubble shows, each image as the object replacement character,
// and the images in the order they appear.
struct Shown {
    QString text;
    QStringList images;
};

// toPlainText gives each image as U+FFFC, so the image names are taken separately by walking every
// fragment of every block in document order.
Shown shownBy(QTextEdit* edit) {
    Shown shown;
    shown.text = edit->toPlainText();
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                shown.images << format.toImageFormat().name();
            }
        }
    }
    return shown;
}

// Bubbles on either side get the same QPixmap for one emoji, shown by equal cache keys; the file's
// image is converted to the pixmap's format before the pixel comparison.
TEST(MessageItem, BubblesShareOneImageOfAnEmoji) {
    Bubble first(QStringLiteral("a[可爱]"), true);
    Bubble second(QStringLiteral("[可爱]b"), false);
    const QUrl url(emoji("[可爱]"));
    const QPixmap one =
        first.edit()->document()->resource(QTextDocument::ImageResource, url).value<QPixmap>();
    const QPixmap two =
        second.edit()->document()->resource(QTextDocument::ImageResource, url).value<QPixmap>();
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(one.toImage(), QImage(emoji("[可爱]")).convertToFormat(one.toImage().format()));
    EXPECT_EQ(one.cacheKey(), two.cacheKey());
}

// A peer bubble never turns read, whether by markRead or by a send result.
TEST(MessageItem, PeerBubbleHasNoMarkAndKeepsItsState) {
    Bubble peer(QStringLiteral("hello"), true);
    EXPECT_EQ(peer.status(), nullptr);
    EXPECT_TRUE(peer.item.isPeer());
    peer.item.markRead();
    EXPECT_FALSE(peer.item.isRead());
    peer.item.setSendState(false);
    EXPECT_FALSE(peer.item.isRead());
}

// The sequence fixes the rules: a false send result shows the sent mark and clears read, markRead
// switches to the read mark, and a true result keeps whatever mark is already there.
TEST(MessageItem, OwnBubbleShowsSentAndReadMarks) {
    Bubble own(QStringLiteral("hello"), false);
    QLabel* status = own.status();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->minimumSize(), QSize(40, 20));
    EXPECT_EQ(status->maximumSize(), QSize(40, 20));

    const QImage sent = imageOf(resourceDir() + "main/msg_send.png");
    const QImage read = imageOf(resourceDir() + "main/msg_read.png");
    ASSERT_FALSE(sent.isNull());
    ASSERT_FALSE(read.isNull());
    ASSERT_NE(sent, read);

    own.item.setSendState(false);
    EXPECT_EQ(markOf(status), sent);
    EXPECT_FALSE(own.item.isRead());

    own.item.markRead();
    EXPECT_EQ(markOf(status), read);
    EXPECT_TRUE(own.item.isRead());

    // A successful send result leaves the read mark alone.
    own.item.setSendState(true);
    EXPECT_EQ(markOf(status), read);
    EXPECT_TRUE(own.item.isRead());

    own.item.setSendState(false);
    EXPECT_EQ(markOf(status), sent);
    EXPECT_FALSE(own.item.isRead());
}

// A failure overrides read and adds a tooltip; markRead is ignored while failed, and only a true
// send result clears the failure and the tooltip.
TEST(MessageItem, AFailedSendShowsItsOwnMarkUntilALaterSuccess) {
    Bubble own(QStringLiteral("hello"), false);
    QLabel* status = own.status();
    ASSERT_NE(status, nullptr);
    const QImage sent = imageOf(resourceDir() + "main/msg_send.png");
    const QImage read = imageOf(resourceDir() + "main/msg_read.png");
    const QImage failed = imageOf(resourceDir() + "main/msg_fail.png");
    ASSERT_FALSE(failed.isNull());
    own.item.setSendState(false);
    EXPECT_TRUE(status->toolTip().isEmpty());

    own.item.markRead();
    own.item.markSendFailed();
    EXPECT_EQ(markOf(status), failed);
    EXPECT_NE(failed, sent);
    EXPECT_NE(failed, read);
    EXPECT_FALSE(status->toolTip().isEmpty());
    EXPECT_TRUE(own.item.sendFailed());
    EXPECT_FALSE(own.item.isRead());

    // A message that did not go out is not taken for read by a read time.
    own.item.markRead();
    EXPECT_EQ(markOf(status), failed);
    EXPECT_FALSE(own.item.isRead());

    // A later success puts the sent mark in its place, and then reads count.
    own.item.setSendState(true);
    EXPECT_EQ(markOf(status), sent);
    EXPECT_FALSE(own.item.sendFailed());
    EXPECT_TRUE(status->toolTip().isEmpty());
    own.item.markRead();
    EXPECT_EQ(markOf(status), read);

    // The peer's bubbles carry no mark at all.
    Bubble peer(QStringLiteral("hi"), true);
    peer.item.markSendFailed();
    EXPECT_FALSE(peer.item.sendFailed());
    EXPECT_EQ(peer.status(), nullptr);
}

// A true seventh argument gives a read-time count of 1 while isRead stays false.
TEST(MessageItem, KeepsWhatThePageReads) {
    MessageItem item;
    item.setMessage("{a}", "uid", "", "x", false, "03-04 05:06", true, false);
    EXPECT_EQ(item.clientMsgId(), "{a}");
    EXPECT_EQ(item.timeText(), "03-04 05:06");
    EXPECT_EQ(item.noReadTime(), 1);
    EXPECT_FALSE(item.isRead());
    EXPECT_NE(item.presenter(), nullptr);
}

// A peer row is spacer, avatar, text, spacer; an own row adds the status label before the text and
// puts the avatar after it, with the avatar top-aligned in both.
TEST(MessageItem, LayoutPutsOwnMessagesRightAndPeerMessagesLeft) {
    Bubble peer(QStringLiteral("hi"), true);
    auto* peerLayout = qobject_cast<QHBoxLayout*>(peer.item.layout());
    ASSERT_NE(peerLayout, nullptr);
    ASSERT_EQ(peerLayout->count(), 4);
    EXPECT_NE(peerLayout->itemAt(0)->spacerItem(), nullptr);
    EXPECT_NE(qobject_cast<AvatarView*>(peerLayout->itemAt(1)->widget()), nullptr);
    EXPECT_EQ(peerLayout->itemAt(1)->alignment(), Qt::AlignTop);
    EXPECT_EQ(peerLayout->itemAt(2)->widget(), peer.edit());
    EXPECT_NE(peerLayout->itemAt(3)->spacerItem(), nullptr);

    Bubble own(QStringLiteral("hi"), false);
    auto* ownLayout = qobject_cast<QHBoxLayout*>(own.item.layout());
    ASSERT_NE(ownLayout, nullptr);
    ASSERT_EQ(ownLayout->count(), 5);
    EXPECT_NE(ownLayout->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(ownLayout->itemAt(1)->widget(), own.status());
    EXPECT_EQ(ownLayout->itemAt(2)->widget(), own.edit());
    EXPECT_NE(qobject_cast<AvatarView*>(ownLayout->itemAt(3)->widget()), nullptr);
    EXPECT_EQ(ownLayout->itemAt(3)->alignment(), Qt::AlignTop);
    EXPECT_NE(ownLayout->itemAt(4)->spacerItem(), nullptr);
    EXPECT_EQ(ownLayout->contentsMargins(), QMargins(4, 4, 4, 4));
}

TEST(MessageItem, TextBubbleColoursAndBehaviour) {
    // Compared character for character, tabs and spaces included, so any change to the bubble's
    // style sheet text fails this test; colours are ARGB hex.
    const QString style =
        "\tQTextEdit {\n\t\t\tbackground: %1;\n\t\t\tcolor: %2;\n\t\t\tpadding: 0 8 0 8;\n"
        "            border-radius: 10px;\t\t\t\n\t\t\tfont: normal 12px 'Microsoft YaHei';\n\t\t}";
    Bubble peer(QStringLiteral("hi"), true);
    EXPECT_EQ(peer.edit()->styleSheet(), style.arg("#0D000000", "#FF000000"));
    Bubble own(QStringLiteral("hi"), false);
    EXPECT_EQ(own.edit()->styleSheet(), style.arg("#FF3EC4FF", "#FFFFFFFF"));
    // Own bubbles allow mouse selection only, with no context menu.
    EXPECT_EQ(own.edit()->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_EQ(own.edit()->contextMenuPolicy(), Qt::NoContextMenu);
}

// For a sticker the content is a file path; the image is shown by a label at its own pixel size,
// not in a text edit.
TEST(MessageItem, StickerShowsTheImageAtItsSize) {
    const QString path = stickerPath("ajmd", "ajmd001");
    const QImage image = imageOf(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    Bubble sticker(path, false, true);
    EXPECT_EQ(sticker.edit(), nullptr);
    QList<QLabel*> labels = sticker.item.findChildren<QLabel*>();
    // The status label is the one of fixed size 40 x 20.
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [](QLabel* l) { return l->maximumSize() == QSize(40, 20); }),
                 labels.end());
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(markOf(labels[0]), image);
    EXPECT_EQ(labels[0]->sizeHint(), image.size());
}

struct RichCase {
    const char* text;
    const char* shown;  // "#" stands for an image
    std::vector<const char*> images;
};

TEST(MessageItem, EmojiCodesBecomeImagesAndEverythingElseStaysText) {
    // Only whole catalogue codes turn into images: an unknown code, a lone bracket or an unclosed
    // code stays text, "[[可爱]" keeps the first bracket, and markup such as "<b>" or "&amp;" shows
    // literally.
    const RichCase cases[] = {
        {"hello [可爱] world", "hello # world", {"[可爱]"}},
        {"[可爱][大笑]", "##", {"[可爱]", "[大笑]"}},
        {"a [可爱 b", "a [可爱 b", {}},
        {"a ] b [可爱]", "a ] b #", {"[可爱]"}},
        {"x[[可爱]y", "x[#y", {"[可爱]"}},
        {"[nope] [OK]", "[nope] #", {"[OK]"}},
        {"<b>x</b>", "<b>x</b>", {}},
        {"<img src='http://example.com/a.png'>[可爱]",
         "<img src='http://example.com/a.png'>#",
         {"[可爱]"}},
        {"[<i>]&amp; \"q\"", "[<i>]&amp; \"q\"", {}},
        {"two  spaces\tand tab\nsecond line", "two  spaces\tand tab\nsecond line", {}},
        {"", "", {}},
    };
    for (const RichCase& c : cases) {
        SCOPED_TRACE(c.text);
        Bubble bubble(QString::fromUtf8(c.text), true);
        const Shown shown = shownBy(bubble.edit());
        QString expected = QString::fromUtf8(c.shown);
        expected.replace('#', kImage);
        EXPECT_EQ(shown.text, expected);
        QStringList images;
        for (const char* code : c.images) {
            images << emoji(code);
        }
        EXPECT_EQ(shown.images, images);
    }
}

// Text outside codes is HTML-escaped, so "[<b>]" becomes "[&lt;b&gt;]" and "a<b & c" becomes
// "a&lt;b &amp; c"; an empty text gives an empty string.
TEST(MessageItem, RichTextOfTokens) {
    EXPECT_EQ(MessageItem::toRichText(""), "");
    EXPECT_EQ(MessageItem::toRichText("plain"), "plain");
    EXPECT_EQ(MessageItem::tokenToHtml(QString::fromUtf8("[可爱]")),
              QString("<img src='%1'>").arg(emoji("[可爱]")));
    EXPECT_EQ(MessageItem::tokenToHtml(QString::fromUtf8("[[可爱]")),
              QString("[<img src='%1'>").arg(emoji("[可爱]")));
    EXPECT_EQ(MessageItem::tokenToHtml("[nope]"), "[nope]");
    EXPECT_EQ(MessageItem::tokenToHtml("[<b>]"), "[&lt;b&gt;]");
    EXPECT_EQ(MessageItem::toRichText("a<b & c"), "a&lt;b &amp; c");
}

// The height of a bubble's text as the text edit sizes it: a copy of the
// text is adjusted in size, then laid out at the width the edit shows it at
// when that is narrower. Returns the edit's width too.
int adjustedTextHeight(QTextEdit* edit, int* width) {
    // A clone, so adjusting the size does not disturb the document the edit shows.
    QScopedPointer<QTextDocument> text(edit->document()->clone());
    text->adjustSize();
    *width = qMin(int(text->size().width()) + 24, 300);
    // The room left for text after taking off the difference between the widget and its contents
    // rect.
    const int shown = *width - (edit->width() - edit->contentsRect().width());
    // Only a text wider than that room is laid out again, so a short text keeps its natural layout
    // and height.
    if (text->size().width() > shown) {
        text->setTextWidth(shown);
    }
    return int(text->size().height());
}

TEST(MessageItem, TextBubbleFitsItsTextUpTo300Wide) {
    const QString texts[] = {
        QStringLiteral("hi"),
        QStringLiteral("word ").repeated(40),
        QStringLiteral("word\n").repeated(5),
        QStringLiteral("two  spaces\tand tab\nsecond line\r\nthird\r\r"),
        QStringLiteral("hello [可爱] world [大笑][OK] and more words after the images"),
        QString::fromUtf8("\U0001F600 faces \U0001F601\U0001F602 and flags \U0001F1E8\U0001F1F3")
            .repeated(3),
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(12),
        QStringLiteral("averyveryverylongwordwithoutanyplacetobreakit").repeated(2),
        QStringLiteral("汉字和表情[害羞]混在一起，还有很长的一句话需要折行显示在气泡里面"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Bubble bubble(text, false);
        QTextEdit* edit = bubble.edit();
        int width = 0;
        const int height = adjustedTextHeight(edit, &width);
        // Every text here stays within 178, the height up to which the edit is exactly as tall as
        // its text.
        ASSERT_LE(height, 178);
        EXPECT_EQ(edit->width(), width);
        EXPECT_EQ(edit->height(), height);
    }
    // A short peer text stays well under the 300 cap.
    EXPECT_LT(Bubble(QStringLiteral("hi"), true).edit()->width(), 100);
}

// Past 178 the edit is 300 wide and 10 taller than its text.
TEST(MessageItem, TallTextIsWidenedTo300AndMade10HigherOnce) {
    for (const QString& text :
         {QStringLiteral("word ").repeated(300), QStringLiteral("line\n").repeated(40),
          QString::fromUtf8("\U0001F600\n").repeated(30)}) {
        SCOPED_TRACE(text.left(20).toStdString());
        Bubble tall(text, true);
        QTextEdit* edit = tall.edit();
        int width = 0;
        const int textHeight = adjustedTextHeight(edit, &width);
        ASSERT_GT(textHeight, 178);
        EXPECT_EQ(edit->width(), 300);
        EXPECT_EQ(edit->height(), textHeight + 10);

        // Later cursor moves do not add to it again.
        edit->moveCursor(QTextCursor::End);
        edit->moveCursor(QTextCursor::Start);
        EXPECT_EQ(edit->height(), textHeight + 10);
        EXPECT_EQ(edit->width(), 300);
    }
}

// The avatar a bubble shows, with the image of its address already cached.
class BubbleAvatar : public ::testing::Test {
protected:
    // Writes an 8 x 8 red PNG where AvatarCache keeps the file for this address, creating its
    // folders, and records the file for removal.
    QString cache(const QString& url) {
        const QString file = AvatarCache::cacheFile(AvatarCache::requestUrl(url));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(file, "PNG"));
        files << file;
        return file;
    }
    // Removes the files so a later run starts with an empty cache for these addresses.
    void TearDown() override {
        for (const QString& file : files) {
            QFile::remove(file);
        }
    }
    QStringList files;
};

TEST_F(BubbleAvatar, AddressIsTheTextOrWhatFollowsItsPrefix) {
    // A random tag gives each run fresh cache files, so an older cached file cannot satisfy the
    // wait.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    // Only an avatar longer than 25 characters whose rest after these 25 starts with an http
    // address is resolved to that rest; a non-http rest or one extra leading character leaves the
    // text as the address.
    const QString prefix = QString("0123456789012345678901234");  // 25 characters
    const QString remote = "http://img.example.com/" + tag + ".png";
    struct {
        QString avatar;
        QString url;
    } cases[] = {
        {"http://a/" + tag, "http://a/" + tag},  // shorter than 26: unchanged
        {prefix + remote, remote},
        {prefix + "ftp://x/" + tag, prefix + "ftp://x/" + tag},
        {"x" + prefix + remote, "x" + prefix + remote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.avatar.toStdString());
        const QString file = cache(c.url);
        Bubble bubble(QStringLiteral("hi"), true, false, c.avatar);
        AvatarView* view = bubble.item.findChild<AvatarView*>();
        ASSERT_NE(view, nullptr);
        // A cached file is checked off the GUI thread before it is shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->avatarPath() == file; }, 5000));
        EXPECT_EQ(view->size(), QSize(40, 40));
    }
}

// ninePatch takes the target size, the inner top-left and bottom-right in the source, and the
// source itself.
TEST(NinePatch, CornersKeepTheirSizeEdgesAndCentreStretch) {
    // A 30 x 30 source: red corners of 10 x 10, green edges, blue centre.
    QPixmap source(30, 30);
    source.fill(Qt::green);
    {
        QPainter p(&source);
        for (const QPoint& corner : {QPoint(0, 0), QPoint(20, 0), QPoint(0, 20), QPoint(20, 20)}) {
            p.fillRect(QRect(corner, QSize(10, 10)), Qt::red);
        }
        p.fillRect(QRect(10, 10, 10, 10), Qt::blue);
    }
    // Traced for 80 x 50: corners stay 10 x 10 (pixels 70 to 79 and 40 to 49 at the far corners),
    // edges stretch between them, and the centre fills 10 to 69 by 10 to 39.
    const QImage out = ninePatch(QSize(80, 50), QPoint(10, 10), QPoint(20, 20), source).toImage();
    ASSERT_EQ(out.size(), QSize(80, 50));
    const struct {
        QPoint at;
        QColor colour;
    } expect[] = {
        {{0, 0}, Qt::red},    {{9, 9}, Qt::red},     {{79, 0}, Qt::red},   {{70, 9}, Qt::red},
        {{0, 49}, Qt::red},   {{9, 40}, Qt::red},    {{79, 49}, Qt::red},  {{70, 40}, Qt::red},
        {{40, 0}, Qt::green}, {{40, 49}, Qt::green}, {{0, 25}, Qt::green}, {{79, 25}, Qt::green},
        {{10, 10}, Qt::blue}, {{40, 25}, Qt::blue},  {{69, 39}, Qt::blue},
    };
    for (const auto& e : expect) {
        SCOPED_TRACE(QString("%1,%2").arg(e.at.x()).arg(e.at.y()).toStdString());
        EXPECT_EQ(out.pixelColor(e.at), e.colour);
    }
}

// With the inner bounds on the source's edges the corners have no area, so the centre alone fills
// the target.
TEST(NinePatch, UncoveredAreaIsTransparent) {
    QPixmap source(4, 4);
    source.fill(Qt::black);
    // Inner bounds at the source's edges: only the centre and its edges have area.
    const QImage out = ninePatch(QSize(10, 10), QPoint(0, 0), QPoint(4, 4), source).toImage();
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::black));
    // An empty source leaves the target fully transparent.
    const QImage empty =
        ninePatch(QSize(6, 6), QPoint(0, 0), QPoint(0, 0), QPixmap(0, 0)).toImage();
    EXPECT_EQ(empty.pixelColor(3, 3).alpha(), 0);
}

// methodOffset skips inherited methods, so only each class's own signals and slots are listed, in
// declaration order.
TEST(MetaObjects, NamesAndMethodsInOrder) {
    const struct {
        const QMetaObject* meta;
        const char* name;
        QStringList methods;
    } cases[] = {
        {&MessageItem::staticMetaObject,
         "MessageItem",
         {"sig_avatarClick(QString)", "slot_scrollbar()", "slot_content()"}},
        {&ChatPage::staticMetaObject, "ChatPage", {"sig_historyMsg(QString)"}},
        {&SessionItem::staticMetaObject, "SessionItem", {"delSessionItem(QString)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.meta->className(), c.name);
        QStringList methods;
        for (int i = c.meta->methodOffset(); i < c.meta->methodCount(); ++i) {
            methods << QString::fromLatin1(c.meta->method(i).methodSignature());
        }
        EXPECT_EQ(methods, c.methods);
    }
}

}  // namespace
