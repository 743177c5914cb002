// Fuzzes the bubble's rich-text conversion with any text: the result is markup
// only where the conversion puts it (line breaks and the images of catalogue
// codes, each inside the emoji folder), so no text of a peer becomes a tag, and
// a text document takes it without harm.
#include <QApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EmojiCatalog.h"
#include "MessageItem.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString html = MessageItem::toRichText(text);

    static const QString emojiFolder = resourceDir() + QStringLiteral("/emoji/");
    static const QRegularExpression tag(QStringLiteral("<br>|<img src='([^']*)'>"));
    QString rest = html;
    int images = 0;
    QRegularExpressionMatchIterator it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            if (!m.captured(1).startsWith(emojiFolder) ||
                m.captured(1).contains(QLatin1String(".."))) {
                std::abort();
            }
            ++images;
        }
    }
    rest.remove(tag);
    if (rest.contains(QLatin1Char('<')) || rest.contains(QLatin1Char('>'))) {
        std::abort();
    }
    // Every image stands for one code of the text.
    if (images > text.count(QLatin1Char(']'))) {
        std::abort();
    }

    QTextDocument document;
    document.setHtml(html);
    document.toPlainText();
    return 0;
}
