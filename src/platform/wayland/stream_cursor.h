#pragma once
// The pointer as a screen cast sends it beside the frames (cursor
// metadata): where it is and what it looks like, so that we draw it into
// recordings ourselves and pictures made from the same cast can leave it out.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>

namespace platform::wayland {

struct StreamCursor {
    bool visible = false;
    QPoint position;  // the hot spot, in the frame's pixels
    QPoint hotspot;   // inside `bitmap`
    QImage bitmap;    // premultiplied ARGB32; null: no shape known yet

    // The frame's pixels the pointer covers; empty when nothing is drawn.
    QRect area() const;
};

// Applies one buffer's cursor metadata (a spa_meta_cursor of `size` bytes,
// its bitmap inside) to `cursor`. False when the metadata says nothing new
// (an id of 0) or does not fit in `size`; `cursor` is then unchanged.
bool applyCursorMeta(const void* meta, size_t size, StreamCursor& cursor);

}  // namespace platform::wayland
