#pragma once
// Hide pictures of one canvas, kept while the user drags over a large
// picture. Bounded by bytes and entries; when full it is emptied as a whole,
// which keeps the bookkeeping trivial. Main thread only.
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

class HideCache {
public:
    static constexpr int64_t limit = 268435456;  // 256 MiB
    static constexpr size_t maxEntries = 200;

    int64_t byteCount() const { return bytes_; }
    int generation() const { return gen_; }

    // The picture under `key` in this generation, made by `make` on a miss;
    // none (and nothing stored) when `make` yields none.
    std::optional<QImage> get(const QString& key, const std::function<std::optional<QImage>()>& make);
    // The base picture changed: nothing made from the old one is reused.
    void reset();

    // Marks as drawn at device resolution, so that a repaint composites the
    // marks that did not change instead of drawing them again. Kept apart
    // from the hide pictures (not in byteCount), with bounds of their own.
    static constexpr int64_t spriteLimit = 64 << 20;
    static constexpr size_t maxSprites = 400;
    QImage sprite(const QString& key, const std::function<QImage()>& make);

private:
    int gen_ = 0;
    std::unordered_map<QString, QImage> d_;
    int64_t bytes_ = 0;
    std::unordered_map<QString, QImage> sprites_;
    int64_t spriteBytes_ = 0;
};
