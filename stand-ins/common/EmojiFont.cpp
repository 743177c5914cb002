#include "EmojiFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

namespace {

// Emoji that text fonts often carry as plain glyphs: a face, a heart, a sun,
// a smiling face of the older symbol block.
const uint kPlainGlyphProbes[] = {0x1F600, 0x2764, 0x2600, 0x263A, 0x2B50};

// Families the windows' style sheets name; on a system without them they are
// stand-ins for whatever font the system picks.
const char* const kNamedFamilies[] = {"Microsoft YaHei", "Sans Serif", "sans-serif"};

bool done = false;
// The families installed, read once while the order is set up.
QStringList families;

bool installed(const QString& family) {
    return families.contains(family, Qt::CaseInsensitive);
}

// Whether the family's own glyphs leave every probed emoji to another font.
bool leavesEmojiAlone(const QString& family) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) {
        return false;
    }
    for (uint code : kPlainGlyphProbes) {
        if (raw.supportsCharacter(code)) {
            return false;
        }
    }
    return raw.supportsCharacter(QLatin1Char('a')) && raw.supportsCharacter(QLatin1Char('1'));
}

}  // namespace

QString EmojiFont::family() {
    return QStringLiteral("Noto Color Emoji");
}

QString EmojiFont::chooseTextFamily() {
    // The system's own text font first, then the program's named one, then
    // any font for Chinese text, which the windows show most.
    QStringList candidates{QFontInfo(QGuiApplication::font()).family(),
                           QString::fromLatin1(kNamedFamilies[0])};
    const QFontDatabase database;
    candidates += database.families(QFontDatabase::SimplifiedChinese);
    for (const QString& candidate : candidates) {
        if (candidate.compare(family(), Qt::CaseInsensitive) != 0 && installed(candidate) &&
            leavesEmojiAlone(candidate)) {
            return candidate;
        }
    }
    return QString();
}

void EmojiFont::putFirst(const QString& name, const QStringList& substitutes) {
    QStringList order = substitutes;
    for (const QString& earlier : QFont::substitutes(name)) {
        if (!order.contains(earlier, Qt::CaseInsensitive)) {
            order << earlier;
        }
    }
    QFont::removeSubstitutions(name);
    QFont::insertSubstitutions(name, order);
}

void EmojiFont::install() {
    if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    done = true;
    families = QFontDatabase().families();
    if (!installed(family())) {
        return;
    }
    const QString chosen = chooseTextFamily();
    if (chosen.isEmpty()) {
        // Every text font draws some emoji itself; the colour font still
        // fills in the ones they lack, before any other font does.
        putFirst(QFontInfo(QGuiApplication::font()).family(), {family()});
        return;
    }
    // What the text font lacks is looked for in the colour font first.
    putFirst(chosen, {family()});
    // A family a window names but the system lacks becomes the text font;
    // one the system has keeps its own glyphs and only gains the order.
    QStringList named;
    for (const char* name : kNamedFamilies) {
        named << QString::fromLatin1(name);
    }
    named << QGuiApplication::font().family();
    for (const QString& name : named) {
        if (name.compare(chosen, Qt::CaseInsensitive) == 0) {
            continue;
        }
        putFirst(name, installed(name) ? QStringList{family()} : QStringList{chosen, family()});
    }
    if (QFontInfo(QGuiApplication::font()).family().compare(chosen, Qt::CaseInsensitive) != 0) {
        QFont font = QApplication::font();
        font.setFamily(chosen);
        QApplication::setFont(font);
    }
}
