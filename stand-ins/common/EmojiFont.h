#pragma once

#include <QString>

// Emoji in colour wherever text is shown. A text font that has plain glyphs
// of its own for some emoji (a smiling face, a heart) draws them itself, in
// black and white, before the colour font is ever asked; so the program's
// text is given a font without such glyphs, and the colour emoji font is put
// first among the fonts that fill in what the text font lacks. The families
// that windows name in their style sheets get the same order.
class EmojiFont {
public:
    // The colour font the emoji are drawn with.
    static QString family();
    // Sets the order up for the whole application; needs the GUI application
    // object. Without the colour font installed nothing changes. Calling it
    // again changes nothing more.
    static void install();

private:
    static QString chooseTextFamily();
    static void putFirst(const QString& family, const QStringList& substitutes);
};
