// Fuzzes the emoji and sticker look-ups with any texts: a sticker path is
// either refused (empty) or names a file right inside one folder of the
// sticker folder; an emoji path lies in the emoji folder; a code found for a
// file leads back to a file of that name.
#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EmojiCatalog.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    // The first line is the sticker set, the rest the sticker name.
    const int cut = input.indexOf(QLatin1Char('\n'));
    const QString catalog = cut < 0 ? input : input.left(cut);
    const QString name = cut < 0 ? QString() : input.mid(cut + 1);

    static const QString stickers = QDir::cleanPath(resourceDir() + QStringLiteral("/stickers"));
    const QString sticker = stickerPath(catalog, name);
    if (!sticker.isEmpty()) {
        // Exactly one folder below the sticker folder, whatever the names hold.
        const QString clean = QDir::cleanPath(sticker);
        if (!clean.startsWith(stickers + QLatin1Char('/')) ||
            clean.mid(stickers.size() + 1).count(QLatin1Char('/')) > 1 ||
            sticker.contains(QLatin1Char('\\')) || sticker.contains(QChar(0))) {
            std::abort();
        }
    }

    static const EmojiCatalog catalogue;
    static const QString emoji = resourceDir() + QStringLiteral("/emoji/");
    const QString path = catalogue.pathForCode(input);
    if (!path.isEmpty() && (!path.startsWith(emoji) || path.mid(emoji.size()).contains('/'))) {
        std::abort();
    }
    const QString code = catalogue.codeForFile(input);
    if (!code.isEmpty()) {
        const QString file = catalogue.pathForCode(code);
        const QString last = input.mid(input.lastIndexOf(QLatin1Char('/')) + 1);
        if (file.isEmpty() || !file.endsWith(QLatin1Char('/') + last)) {
            std::abort();
        }
    }
    return 0;
}
