/*
 * Keeps finished pictures in two separate maps, one for hide pictures and one for sprites. Each
 * lookup returns the stored picture or runs the given maker and stores its result, emptying its
 * own map first when a bound would be passed.
 */
#include "editor/hide_cache.h"

std::optional<QImage> HideCache::get(const QString& key, const std::function<std::optional<QImage>()>& make) {
    const QString full = QString::number(gen_) + "|" + key;
    if (auto it = d_.find(full); it != d_.end()) return it->second;
    std::optional<QImage> made = make();
    if (!made) return std::nullopt;
    const int64_t cost = int64_t(made->bytesPerLine()) * made->height();
    if (bytes_ + cost > limit || d_.size() > maxEntries) {
        // Emptying comes before the insert, so the new picture survives and its cost is counted
        // from zero.
        d_.clear();
        bytes_ = 0;
    }
    d_.emplace(full, *made);
    bytes_ += cost;
    return made;
}

void HideCache::reset() {
    ++gen_;
    d_.clear();
    bytes_ = 0;
    // Sprite keys carry no generation, so clearing the map is what drops the old ones.
    sprites_.clear();
    spriteBytes_ = 0;
}

QImage HideCache::sprite(const QString& key, const std::function<QImage()>& make) {
    if (auto it = sprites_.find(key); it != sprites_.end()) return it->second;
    QImage made = make();
    const int64_t cost = made.sizeInBytes();
    if (spriteBytes_ + cost > spriteLimit || sprites_.size() >= maxSprites) {
        sprites_.clear();
        spriteBytes_ = 0;
    }
    sprites_.emplace(key, made);
    spriteBytes_ += cost;
    return made;
}
