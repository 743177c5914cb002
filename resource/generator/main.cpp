// Draws the images of the private-chat window into a resource folder: the emoji
// of the catalogue, three sticker sets with the picker's tab images, the sent and
// read marks and the emoji button. Usage: resgen <resource folder>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

#include "EmojiArt.h"
#include "EmojiCatalog.h"
#include "MarkArt.h"
#include "ResourceWriter.h"
#include "StickerArt.h"

namespace {

// The catalogue's image files are named "emoji_NN.png"; asking the catalogue
// about every such name finds all of them without a second copy of the table.
void drawEmoji(ResourceWriter& out) {
    const EmojiCatalog catalog;
    int drawn = 0;
    for (int n = 0; n < 1000; ++n) {
        const QString file = QStringLiteral("emoji_%1.png").arg(n, 2, 10, QLatin1Char('0'));
        const QString code = catalog.codeForFile(file);
        if (!code.isEmpty()) {
            out.save(EmojiArt::draw(code, drawn++), QStringLiteral("emoji/") + file);
        }
    }
}

void drawStickers(ResourceWriter& out) {
    // Two captions for each of the six faces a creature can make.
    static const char* const kCaptions[6][2] = {
        {"你好", "谢谢"}, {"哈哈哈", "开心"}, {"好的", "么么哒"},
        {"哇", "真的吗"}, {"委屈", "呜呜"},   {"晚安", "困了"},
    };
    static const struct {
        const char* catalog;
        StickerArt::Creature creature;
    } kSets[] = {
        {"ajmd", StickerArt::Cat},
        {"lt", StickerArt::Rabbit},
        {"xxy", StickerArt::Chick},
    };
    for (const auto& set : kSets) {
        const QString catalog = QString::fromLatin1(set.catalog);
        for (int i = 0; i < 12; ++i) {
            const QString name = catalog + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            const QString caption = QString::fromUtf8(kCaptions[i % 6][i / 6]);
            out.save(StickerArt::sticker(set.creature, i, caption),
                     QStringLiteral("stickers/%1/%2.png").arg(catalog, name));
        }
    }

    static const struct {
        const char* prefix;
        StickerArt::Creature creature;
    } kTabs[] = {
        {"emoj", StickerArt::Smiley},
        {"ajmd", StickerArt::Cat},
        {"lt", StickerArt::Rabbit},
        {"xxy", StickerArt::Chick},
    };
    for (const auto& tab : kTabs) {
        const QString prefix = QString::fromLatin1(tab.prefix);
        out.save(StickerArt::tab(tab.creature, false),
                 QStringLiteral("stickers/%1_s_normal.png").arg(prefix));
        out.save(StickerArt::tab(tab.creature, true),
                 QStringLiteral("stickers/%1_s_pressed.png").arg(prefix));
    }
}

void drawMarks(ResourceWriter& out) {
    out.save(MarkArt::sent(), QStringLiteral("main/msg_send.png"));
    out.save(MarkArt::read(), QStringLiteral("main/msg_read.png"));
    out.save(MarkArt::failed(), QStringLiteral("main/msg_fail.png"));
    out.save(MarkArt::emojiButton(), QStringLiteral("chatroom/icon_emoji_normal.png"));
}

}  // namespace

int main(int argc, char** argv) {
    // A build step: never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: resgen <resource folder>\n";
        return 2;
    }

    ResourceWriter out(args.at(1));
    drawEmoji(out);
    drawStickers(out);
    drawMarks(out);
    if (out.failed() > 0) {
        err << out.failed() << " images could not be written\n";
        return 1;
    }
    QTextStream(stdout) << out.written() << " images drawn into " << args.at(1) << "\n";
    return 0;
}
