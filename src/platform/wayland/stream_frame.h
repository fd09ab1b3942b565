#pragma once
// A recording's frame made from a screen cast's frame of the whole monitor:
// the recorded part cut out, scaled to the configured size, the pointer
// drawn in from the cast's cursor metadata.
#include <QImage>
#include <QRect>
#include <QSize>

#include "platform/wayland/stream_cursor.h"

namespace platform::wayland {

// `pixels`: the part, in the screen's own pixels, of a screen `screenSize`
// pixels large; the cast's `frame` may be of another size (a scaled
// monitor), and is read in proportion. `size`: the output; empty keeps the
// part's size. `cursor` (frame pixels) is drawn when given and visible.
QImage composeStreamFrame(const QImage& frame, QSize screenSize, QRect pixels, QSize size, const StreamCursor* cursor);

// The part of `frame` that `pixels` of a screen `screenSize` large means.
QRect framePart(QSize frameSize, QSize screenSize, QRect pixels);

}  // namespace platform::wayland
