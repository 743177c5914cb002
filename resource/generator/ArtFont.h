#pragma once

#include <QFont>
#include <QString>

// The font the images are lettered in: WenQuanYi Micro Hei when it is installed,
// else whatever the system offers for Chinese text.
class ArtFont {
public:
    static QFont font(qreal pixelSize, bool bold = true);

    // Whether `font` has a glyph for every character of `text`; images whose text
    // cannot be shown are drawn without it rather than with empty boxes.
    static bool canShow(const QFont& font, const QString& text);
};
