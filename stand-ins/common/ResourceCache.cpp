#include "ResourceCache.h"

#include <QtGlobal>

ResourceCache* ResourceCache::GetInstance() {
    static ResourceCache cache;
    return &cache;
}

void ResourceCache::CacheEmoji() {
    emoji_ = true;
    qInfo("cache emoji");
}

void ResourceCache::CacheGift() {
    gift_ = true;
    qInfo("cache gift");
}
