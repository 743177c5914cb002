#pragma once

#include <QImage>
#include <QString>

// The sticker images: each set has its own little creature, drawn with a
// different face for every sticker and a caption underneath; and the picker's
// tab images, a small head of the set's creature.
class StickerArt {
public:
    enum Creature { Smiley, Cat, Rabbit, Chick };

    static constexpr int kSize = 160;
    static constexpr int kTabSize = 40;

    static QImage sticker(Creature creature, int index, const QString& caption);
    static QImage tab(Creature creature, bool checked);
};
