#include "MessageItem.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "EmojiCatalog.h"
#include "ImManager.h"
#include "MessageItemPresenter.h"
#include "SessionPresenter.h"

namespace {

constexpr int kAvatarSize = 40;
constexpr int kStatusWidth = 40;
constexpr int kStatusHeight = 20;
constexpr int kMaxTextWidth = 300;
constexpr int kWidthAllowance = 24;
constexpr int kHeightThreshold = 178;
constexpr int kExtraHeight = 10;
constexpr int kMargin = 4;
constexpr int kOuterSpacing = 10;
// An avatar text may carry a prefix of this length in front of the real address.
constexpr int kAvatarPrefix = 25;

const char kPeerBackground[] = "#0D000000";
const char kPeerText[] = "#FF000000";
const char kOwnBackground[] = "#FF3EC4FF";
const char kOwnText[] = "#FFFFFFFF";

const char kTextStyle[] =
    "\tQTextEdit {\n\t\t\tbackground: %1;\n\t\t\tcolor: %2;\n\t\t\tpadding: 0 8 0 8;\n"
    "            border-radius: 10px;\t\t\t\n\t\t\tfont: normal 12px 'Microsoft YaHei';\n\t\t}";

const EmojiCatalog& catalog() {
    static const EmojiCatalog emoji;
    return emoji;
}

// Text of a message as rich text that shows exactly these characters: markup
// characters are escaped, and line breaks, runs of spaces and tabs are kept.
QString plainToHtml(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

// The document of a text bubble. Emoji images come from one set of pixmaps
// shared by every bubble, so that a bubble neither reads nor decodes nor keeps
// an image file of its own.
class BubbleDocument : public QTextDocument {
public:
    // A bubble's text is never edited, so it keeps no undo steps.
    explicit BubbleDocument(QObject* parent) : QTextDocument(parent) { setUndoRedoEnabled(false); }

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource) {
            return QTextDocument::loadResource(type, name);
        }
        static QHash<QString, QPixmap> images;
        const QString path = name.toString();
        auto it = images.find(path);
        if (it == images.end()) {
            it = images.insert(path, QPixmap(path));
        }
        return it->isNull() ? QTextDocument::loadResource(type, name) : QVariant(*it);
    }
};

// Qt lays out a line that offers no place to break, and reads in each image of
// rich text, at a cost that grows with the square of the paragraph's length: a
// peer's message of a hundred thousand characters or emoji codes held the
// window for seconds, one of a million for minutes. A bubble therefore shows
// at most this many characters of a message (an emoji image counts as the
// characters of its code), and then a line that says the rest is not shown.
// The message itself stays whole.
constexpr int kShownLength = 5000;

// A row of the page's list is at most 32767 pixels high, and a bubble higher
// than its row is not shown at all. A text of many short lines, or of glyphs
// that each fill a line, can be short enough and still too high: it is cut
// after the last line that ends above this height, as laid out at the width
// the bubble's height is taken at, which is never wider than the one it shows
// the text at.
constexpr int kShownHeight = 20000;

// What a text costs to lay out is not only its length. Qt shapes a grapheme
// cluster as one piece, at a cost that grows faster than its length: one
// letter under five thousand combining marks, or a man joined to himself a
// thousand times, held the window for up to two seconds. And every glyph that
// comes from the colour emoji font has its picture decoded again each time the
// text is shaped, and each time a line is laid out where it may break: about
// a tenth of a millisecond a glyph each time. A bubble shapes its text once to
// size itself, and the text edit once more to show it, so an emoji still costs
// the window about a third of a millisecond, and a few thousand of them held
// it for more than a second. So the shown text also ends at the first cluster beyond
// either of two bounds: a cluster shows at most this many code points, more
// than any emoji sequence or any letter of a written language has ...
constexpr int kClusterCodePoints = 16;
// ... and a bubble shows at most this many emoji code points, more than an
// ordinary message holds: the characters of the emoji blocks beyond the basic
// plane (faces, flags' regional indicators, skin tones), the tags of
// subdivision flags, the keycap mark and the emoji presentation selector.
// Emoji codes of the catalogue are images and cost nothing here.
constexpr int kShownEmoji = 64;

bool isEmojiCodePoint(uint c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0000 && c <= 0xE007F) || c == 0x20E3 ||
           c == 0xFE0F;
}

// How many characters of text[from, from + length) fit the shaping bounds,
// with `emojiLeft` emoji code points still to show, which they then use up:
// all of them, or those before the first cluster beyond the emoji bound, or up
// to the code point bound of the first cluster beyond that.
int shapeablePrefix(const QString& text, int from, int length, int& emojiLeft) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData() + from, length);
    int start = 0;
    while (start < length) {
        int end = clusters.toNextBoundary();
        if (end < 0 || end > length) {
            end = length;
        }
        int codePoints = 0;
        int emoji = 0;
        int at = start;
        while (at < end && codePoints < kClusterCodePoints) {
            uint c = text.at(from + at).unicode();
            int width = 1;
            if (QChar::isHighSurrogate(c) && at + 1 < end &&
                text.at(from + at + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(from + at), text.at(from + at + 1));
                width = 2;
            }
            ++codePoints;
            emoji += isEmojiCodePoint(c) ? 1 : 0;
            at += width;
        }
        if (emoji > emojiLeft) {
            return start;
        }
        emojiLeft -= emoji;
        if (at < end) {
            return at;
        }
        start = end;
    }
    return length;
}

// Ends the shown text with a line that says the rest is not shown.
void appendNotShown(QTextCursor& cursor, const QTextCharFormat& format) {
    cursor.insertText(
        QString(QChar::LineSeparator) + QStringLiteral("（消息过长，其余部分未显示）"), format);
}

// What the bubble shows of `text`, written at `cursor`: each emoji code of the
// catalogue as its image, everything else as the very characters it holds,
// each line feed as a line break within the paragraph, just as the markup of
// `toRichText` reads in. Written straight into the document: Qt's rich-text
// reader walks the whole paragraph again for each image, which alone made a
// text of many emoji codes cost the square of its length.
void writeShownText(QTextCursor& cursor, const QString& text, const EmojiCatalog& emoji) {
    const QTextCharFormat format = cursor.charFormat();
    int room = kShownLength;
    int emojiLeft = kShownEmoji;
    bool cut = false;
    // Characters [from, from + length) of the text, as far as there is room.
    auto plain = [&](int from, int length) {
        if (length > room) {
            length = room;
            cut = true;
            // The halves of a character beyond the first 65536 stay together.
            if (length > 0 && text.at(from + length - 1).isHighSurrogate()) {
                --length;
            }
        }
        const int shapeable = shapeablePrefix(text, from, length, emojiLeft);
        if (shapeable < length) {
            length = shapeable;
            cut = true;
        }
        if (length > 0) {
            QString run = text.mid(from, length);
            run.replace(QLatin1Char('\n'), QChar::LineSeparator);
            cursor.insertText(run, format);
            room -= length;
        }
    };
    const int n = text.size();
    int pos = 0;
    while (pos < n && !cut) {
        const int open = text.indexOf(QLatin1Char('['), pos);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
        if (close < 0) {
            plain(pos, n - pos);
            break;
        }
        // The code of a token is its part from its last "[" on; what comes
        // before is text.
        const int split = text.lastIndexOf(QLatin1Char('['), close);
        plain(pos, split - pos);
        if (cut) {
            break;
        }
        const int codeLength = close + 1 - split;
        const QString path = emoji.pathForCode(text.mid(split, codeLength));
        if (path.isEmpty()) {
            plain(split, codeLength);
        } else if (codeLength > room) {
            cut = true;
        } else {
            QTextImageFormat image;
            image.merge(format);
            image.setName(path);
            cursor.insertImage(image);
            room -= codeLength;
        }
        pos = close + 1;
    }
    if (cut) {
        appendNotShown(cursor, format);
    }
}

// The lines of a bubble's text at one width, laid out as its document lays
// its paragraphs out: one below the other inside the document's margin, each
// line as far below the last as its glyphs and their leading reach.
struct Lines {
    // The document's size: at least the width asked for, and the lines' height.
    QSizeF size;
    // The width of the widest line, with the margin: the document's ideal width.
    qreal ideal = 0;
    // Where in the document the first line that reaches below the shown
    // height starts, or -1.
    int below = -1;
};

Lines linesAt(QTextDocument* document, qreal width) {
    const qreal margin = document->documentMargin();
    Lines lines;
    qreal y = margin;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        layout->clearLayout();
        qreal lineY = y;
        qreal bottom = y;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLeadingIncluded(true);
            line.setLineWidth(qMax(qreal(0), width - 2 * margin));
            line.setPosition(QPointF(margin, lineY - y));
            const qreal lineBottom = lineY + line.height();
            if (lines.below < 0 && lineBottom > kShownHeight) {
                lines.below = block.position() + line.textStart();
            }
            bottom = qMax(bottom, lineBottom);
            lineY += std::ceil(line.ascent() + line.descent() + line.leading());
            lines.ideal = qMax(lines.ideal, margin + line.naturalTextWidth() + margin);
        }
        y = qMax(lineY, bottom);
    }
    lines.size = QSizeF(qMax(width, lines.ideal), y + margin);
    return lines;
}

// The lines of the text at the width the document takes when asked to adjust
// its size: a width that gives the text about the proportions of a page, from
// a first layout at the width of eighty letters, chosen as the document itself
// chooses it.
Lines adjustedLines(QTextDocument* document) {
    const int most = QFontMetrics(document->defaultFont()).horizontalAdvance(QLatin1Char('x')) * 80;
    // Each width is laid out once: a glyph's bearings at each place a line
    // may break are read anew on every layout.
    int laidOut = most;
    Lines lines = linesAt(document, laidOut);
    auto layOut = [&](int width) {
        if (width != laidOut) {
            laidOut = width;
            lines = linesAt(document, width);
        }
    };
    if (lines.size.width() != 0) {
        const QSizeF first = lines.size;
        int width = int(std::sqrt(double(uint(5 * first.height() * first.width() / 3))));
        layOut(qMin(width, most));
        if (width * 3 < 5 * lines.size.height()) {
            const QSizeF second = lines.size;
            width = int(std::sqrt(double(uint(2 * second.height() * second.width()))));
            layOut(qMin(width, most));
        }
    }
    return lines;
}

// The size of a bubble's text edit for the text of `document`, whose edit
// shows text `inset` narrower than it is. The edit fits the adjusted width of
// its text, up to its most; a text higher than the threshold gets the most
// width and a little more height. A text that reaches below the shown height
// is cut after its last line above it, and sized again.
//
// Every layout of a text shapes it anew, and a glyph of the colour emoji font
// has its picture decoded each time. So the text is shaped once here, and
// every width tried is laid out from those glyphs; the document itself never
// lays it out. The edit lays the text out once more, when it shows it.
QSize textEditSize(QTextDocument* document, int inset) {
    // The lines take their fonts from the document's layout, which, without a
    // page size, lays nothing out itself.
    document->setPageSize(QSizeF(0, 0));
    document->documentLayout();
    for (bool cut = false;; cut = true) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QTextOption option = document->defaultTextOption();
            option.setTextDirection(block.textDirection());
            block.layout()->setTextOption(option);
            block.layout()->beginLayout();
        }
        Lines lines = adjustedLines(document);
        const int width = qMin(int(lines.ideal) + kWidthAllowance, kMaxTextWidth);
        // Laid out at any width from its ideal one up, the text keeps its
        // lines; only a narrower one breaks them anew.
        if (lines.ideal > width - inset) {
            lines = linesAt(document, width - inset);
        }
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            block.layout()->endLayout();
        }
        if (lines.below >= 0 && !cut) {
            QTextCursor cursor(document);
            cursor.setPosition(lines.below);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            appendNotShown(cursor, QTextCharFormat());
            continue;
        }
        const int height = int(lines.size.height());
        if (height > kHeightThreshold) {
            return QSize(kMaxTextWidth, height + kExtraHeight);
        }
        return QSize(width, height);
    }
}

// The whole text of `document`, taken without placing a cursor in its laid
// out lines, which would shape a line of it again.
QTextDocumentFragment wholeText(QTextDocument* document) {
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QTextDocumentFragment whole(cursor);
    cursor.endEditBlock();
    return whole;
}

// What a bubble whose text is in `font` shows of `text`, bounded in length and
// shaping cost, in a document of its own.
void writeShown(QTextDocument* shown, const QString& text, const QFont& font) {
    shown->setDefaultFont(font);
    QTextCursor cursor(shown);
    cursor.beginEditBlock();
    writeShownText(cursor, text, catalog());
    cursor.endEditBlock();
}

// Lays the text of a bubble's text edit out at the width the edit shows it
// at, and gives its height there. The edit sets that width itself only once it
// is shown, after the page has taken the bubble's size for its row; laid out
// wider, the text would be higher than its edit and scroll in it. A text that
// is narrower keeps its lines.
int textHeightAtShownWidth(QTextEdit* edit) {
    QTextDocument* document = edit->document();
    const int width = edit->contentsRect().width();
    if (document->size().width() > width) {
        document->setTextWidth(width);
    }
    return int(document->size().height());
}

QPixmap statusImage(const char* file) {
    return QPixmap(resourceDir() + QLatin1String(file));
}

}  // namespace

MessageItem::MessageItem() : QWidget(nullptr), presenter_(new MessageItemPresenter(this)) {}

MessageItem::~MessageItem() = default;

void MessageItem::setMessage(QString clientMsgId, QString senderUid, QString avatar,
                             QString content, bool isSticker, QString timeText, bool noReadTime,
                             bool isPeer) {
    clientMsgId_ = clientMsgId;
    timeText_ = timeText;
    noReadTime_ = noReadTime ? 1 : 0;
    isPeer_ = isPeer;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Every part is made a child of the bubble at once: a widget that changes
    // its parent after it was polished is polished again under its style sheet.
    auto* avatarView = new AvatarView(this);
    avatarView->setFixedSize(kAvatarSize, kAvatarSize);
    const QString rest = avatar.mid(kAvatarPrefix);
    const QString url = rest.startsWith(QLatin1String("http")) ? rest : avatar;
    AvatarCache::show(avatarView, url, this);
    // The peer's avatar asks for the peer's home page; the user's own does nothing.
    connect(avatarView, &QAbstractButton::clicked, this, [isPeer, senderUid] {
        SessionPresenter* presenter = ImManager::ins()->presenter();
        if (isPeer && presenter) {
            presenter->showHomePage(senderUid);
        }
    });

    QWidget* contentWidget = nullptr;
    if (isSticker) {
        auto* sticker = new QLabel(this);
        sticker->setPixmap(QPixmap(content));
        contentWidget = sticker;
    } else {
        auto* edit = new QTextEdit(this);
        // Owned, like the document it replaces, by the edit's text control.
        edit->setDocument(new BubbleDocument(edit->document()->parent()));
        edit->setMaximumWidth(kMaxTextWidth);
        edit->setStyleSheet(QString::fromLatin1(kTextStyle)
                                .arg(QLatin1String(isPeer ? kPeerBackground : kOwnBackground),
                                     QLatin1String(isPeer ? kPeerText : kOwnText)));
        edit->adjustSize();
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        // The bubble is as high as its text: it never scrolls on its own, and
        // the wheel over it goes on to the conversation.
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The text is sized apart, in a document that no edit lays out again
        // on each change, and then set into the edit whole, with the edit
        // given its size first. Written as characters and images, never read
        // as markup, so that what a peer typed can never turn into markup.
        edit->ensurePolished();
        QTextDocument* document = edit->document();
        BubbleDocument shown(nullptr);
        writeShown(&shown, content, document->defaultFont());
        const QSize size = textEditSize(&shown, edit->width() - edit->contentsRect().width());
        edit->setFixedSize(size);
        // Set in whole and not laid out here: the edit lays its text out at
        // the width it shows it at when it is shown, once, and not on every
        // change of its size meanwhile. The size above is the one the sizing
        // slots give this text, a high text's included; the edit follows
        // changes of its contents from here on.
        document->setPageSize(QSizeF(0, 0));
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        const bool blocked = layout->blockSignals(true);
        QTextCursor(document).insertFragment(wholeText(&shown));
        layout->blockSignals(blocked);
        // Each paint draws the lines from the glyphs of the last layout,
        // instead of shaping them anew.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            block.layout()->setCacheEnabled(true);
        }
        connect(document, SIGNAL(contentsChanged()), this, SLOT(slot_content()));
        edit->moveCursor(QTextCursor::Start);
        contentWidget = edit;
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    if (isPeer) {
        layout->addSpacing(kOuterSpacing);
        layout->addWidget(avatarView, 0, Qt::AlignTop);
        layout->addWidget(contentWidget);
        layout->addStretch();
    } else {
        statusLabel = new QLabel(this);
        statusLabel->setFixedSize(kStatusWidth, kStatusHeight);
        layout->addStretch();
        layout->addWidget(statusLabel);
        layout->addWidget(contentWidget);
        layout->addWidget(avatarView, 0, Qt::AlignTop);
        layout->addSpacing(kOuterSpacing);
    }
}

void MessageItem::markRead() {
    // A message that did not go out cannot have been read; only a later
    // successful send result takes its failed mark away.
    if (statusLabel && !isPeer_ && !sendFailed_) {
        statusLabel->setPixmap(statusImage("main/msg_read.png"));
        isRead_ = true;
    }
}

void MessageItem::setSendState(bool sent) {
    if (statusLabel && (!sent || sendFailed_)) {
        statusLabel->setPixmap(statusImage("main/msg_send.png"));
        statusLabel->setToolTip(QString());
        isRead_ = false;
        sendFailed_ = false;
    }
}

void MessageItem::markSendFailed() {
    if (statusLabel && !isPeer_) {
        statusLabel->setPixmap(statusImage("main/msg_fail.png"));
        statusLabel->setToolTip(QStringLiteral("发送失败"));
        isRead_ = false;
        sendFailed_ = true;
    }
}

QString MessageItem::toRichText(const QString& text) {
    QString result;
    const int n = text.size();
    int last = 0;
    int pos = 0;
    while (pos < n) {
        const int open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            result += plainToHtml(text.mid(last));
            return result;
        }
        if (open > last) {
            result += plainToHtml(text.mid(last, open - last));
        }
        const int close = text.indexOf(QLatin1Char(']'), open);
        if (close < 0) {
            result += plainToHtml(text.mid(open));
            return result;
        }
        result += tokenToHtml(text.mid(open, close - open + 1));
        last = pos = close + 1;
    }
    return result;
}

QString MessageItem::tokenToHtml(const QString& token) {
    const int split = token.lastIndexOf(QLatin1Char('['));
    const QString before = split > 0 ? token.left(split) : QString();
    const QString code = split > 0 ? token.mid(split) : token;
    QString html = plainToHtml(before);
    const QString path = catalog().pathForCode(code);
    if (path.isEmpty()) {
        html += plainToHtml(code);
    } else {
        html += QStringLiteral("<img src='%1'>").arg(path);
    }
    return html;
}

void MessageItem::slot_content() {
    auto* document = qobject_cast<QTextDocument*>(sender());
    if (!document) {
        return;
    }
    document->adjustSize();
    QObject* control = document->parent();
    auto* edit = qobject_cast<QTextEdit*>(control ? control->parent() : nullptr);
    if (!edit) {
        return;
    }
    const QSizeF size = document->size();
    if (size.width() != edit->width()) {
        edit->setFixedWidth(qMin(int(size.width()) + kWidthAllowance, kMaxTextWidth));
    }
    edit->setFixedHeight(textHeightAtShownWidth(edit));
}

void MessageItem::slot_scrollbar() {
    auto* edit = qobject_cast<QTextEdit*>(sender());
    if (!edit) {
        return;
    }
    if (edit->height() > kHeightThreshold) {
        edit->setFixedWidth(kMaxTextWidth);
        edit->setFixedHeight(textHeightAtShownWidth(edit) + kExtraHeight);
    }
    disconnect(edit, SIGNAL(cursorPositionChanged()), this, SLOT(slot_scrollbar()));
}

QPixmap ninePatch(const QSize& size, const QPoint& innerTopLeft, const QPoint& innerBottomRight,
                  const QPixmap& source) {
    const int W = size.width();
    const int H = size.height();
    const int sw = source.width();
    const int sh = source.height();
    const int L = innerTopLeft.x();
    const int T = innerTopLeft.y();
    const int R = innerBottomRight.x();
    const int B = innerBottomRight.y();
    const int X = R + W - sw;
    const int Y = B + H - sh;

    QPixmap result(size);
    result.fill(QColor(255, 255, 255, 0));
    QPainter painter(&result);
    const struct {
        QRect from;
        QRect to;
    } parts[] = {
        {QRect(0, 0, L, T), QRect(0, 0, L, T)},
        {QRect(L, 0, R - L, T), QRect(L, 0, X - L, T)},
        {QRect(R, 0, sw - R, T), QRect(X, 0, W - X, T)},
        {QRect(0, T, L, B - T), QRect(0, T, L, Y - T)},
        {QRect(L, T, R - L, B - T), QRect(L, T, X - L, Y - T)},
        {QRect(R, T, sw - R, B - T), QRect(X, T, W - X, Y - T)},
        {QRect(0, B, L, sh - B), QRect(0, Y, L, H - Y)},
        {QRect(L, B, R - L, sh - B), QRect(L, Y, X - L, H - Y)},
        {QRect(R, B, sw - R, sh - B), QRect(X, Y, W - X, H - Y)},
    };
    for (const auto& part : parts) {
        painter.drawPixmap(part.to, source, part.from);
    }
    return result;
}
