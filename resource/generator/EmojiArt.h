#pragma once

#include <QImage>
#include <QString>

// One emoji image: a round coloured face that carries the code's word.
class EmojiArt {
public:
    static constexpr int kSize = 32;

    // `code` is a bracketed code such as "[可爱]"; `index` varies the colour.
    static QImage draw(const QString& code, int index);
};
