#include "ResourceCache.h"

#include <QtGlobal>

#include "EmojiFont.h"

ResourceCache* ResourceCache::GetInstance() {
    static ResourceCache cache;
    return &cache;
}

void ResourceCache::CacheEmoji() {
    // Emoji typed as characters are drawn by a font: the colour one first.
    EmojiFont::install();
    emoji_ = true;
    qInfo("cache emoji");
}

void ResourceCache::CacheGift() {
    gift_ = true;
    qInfo("cache gift");
}
