#pragma once

#include <atomic>

// Emoji and gift images kept ready before the first window needs them; the
// emoji typed as characters get their colour font (EmojiFont) with them.
class ResourceCache {
public:
    static ResourceCache* GetInstance();

    void CacheEmoji();
    void CacheGift();
    bool isEmojiCached() const { return emoji_; }
    bool isGiftCached() const { return gift_; }

private:
    ResourceCache() = default;

    std::atomic<bool> emoji_{false};
    std::atomic<bool> gift_{false};
};
