/*
 * Chooses one font family for the generated art and builds fonts from it. canShow checks each code
 * point for a glyph, so callers can draw something else instead of empty boxes.
 */
#include "ArtFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QVector>

namespace {

QString chosenFamily() {
    // Computed once, on the first call: the first installed family in list order, otherwise the
    // system's general font.
    static const QString family = [] {
        const QStringList installed = QFontDatabase().families();
        for (const char* wanted :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"}) {
            if (installed.contains(QLatin1String(wanted))) {
                return QString::fromLatin1(wanted);
            }
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

}  // namespace

QFont ArtFont::font(qreal pixelSize, bool bold) {
    QFont font(chosenFamily());
    // Rounds to whole pixels and never goes below 1, so a size of 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

bool ArtFont::canShow(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    // toUcs4 turns a surrogate pair into one code point, so characters outside the BMP are checked
    // whole.
    for (uint ucs4 : text.toUcs4()) {
        if (!metrics.inFontUcs4(ucs4)) {
            return false;
        }
    }
    return true;
}
