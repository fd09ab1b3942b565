/*
 * Keeps the pointer's state from a cast's cursor metadata. applyCursorMeta fills a copy and
 * assigns it only at the end, so metadata rejected halfway leaves the old state whole; area then
 * gives the frame pixels this state covers.
 */
#include "platform/wayland/stream_cursor.h"

#include <spa/buffer/meta.h>

#include "platform/wayland/pipewire_stream.h"

namespace platform::wayland {

QRect StreamCursor::area() const {
    // A move without a shape sets visible again even after a hidden pointer, whose bitmap is null,
    // so both are tested.
    if (!visible || bitmap.isNull()) return {};
    return QRect(position - hotspot, bitmap.size());
}

bool applyCursorMeta(const void* meta, size_t size, StreamCursor& cursor) {
    if (!meta || size < sizeof(spa_meta_cursor)) return false;
    const auto* c = static_cast<const spa_meta_cursor*>(meta);
    if (c->id == 0) return false;
    StreamCursor next = cursor;
    next.visible = true;
    next.position = QPoint(c->position.x, c->position.y);
    // A bitmap offset of 0 keeps the shape sent before.
    if (c->bitmap_offset >= sizeof(spa_meta_cursor)) {
        if (size_t(c->bitmap_offset) + sizeof(spa_meta_bitmap) > size) return false;
        const auto* b = reinterpret_cast<const spa_meta_bitmap*>(static_cast<const uchar*>(meta) + c->bitmap_offset);
        // Format 0 carries no shape: the position is taken, hotspot and bitmap stay.
        if (b->format != 0) {
            next.hotspot = QPoint(c->hotspot.x, c->hotspot.y);
            if (b->offset == 0 || b->size.width == 0 || b->size.height == 0) {
                // An empty shape: the pointer is hidden (over a window that hides it).
                next.bitmap = QImage();
                next.visible = false;
            } else {
                const auto layout = videoLayoutOf(b->format);
                const QSize shape(int(b->size.width), int(b->size.height));
                const int stride = b->stride > 0 ? b->stride : shape.width() * 4;
                // b->offset counts from the bitmap header, not from the start of the metadata.
                const size_t start = size_t(c->bitmap_offset) + b->offset;
                // The last row needs no padding: 24 by 24 pixels at stride 128 need 128 * 23 + 96
                // = 3040 bytes, not 3072.
                const size_t needed = size_t(stride) * size_t(shape.height() - 1) + size_t(shape.width()) * 4;
                if (!layout || b->offset < sizeof(spa_meta_bitmap) || start + needed > size) return false;
                next.bitmap = imageFromVideoFrame(static_cast<const uchar*>(meta) + start, shape, stride, *layout);
                if (next.bitmap.isNull()) return false;
            }
        }
    }
    cursor = std::move(next);
    return true;
}

}  // namespace platform::wayland
