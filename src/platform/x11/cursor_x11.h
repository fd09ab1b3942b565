#pragma once
// The pointer as the server shows it, through XFixes: its picture, where it
// lies and the serial that changes with the picture.
#include <QImage>
#include <QPoint>
#include <optional>

#include "platform/x11/connection.h"

namespace platform::x11 {

struct CursorShot {
    QImage image;     // premultiplied ARGB; null for a hidden pointer
    QPoint position;  // the hot spot, root pixels
    QPoint hotspot;   // within image
    uint32_t serial = 0;

    QRect rect() const { return QRect(position - hotspot, image.size()); }
};

// Asks XFixes for the version it speaks; false when the server has none.
bool initCursorImages(const Connection& c);

// The current pointer. `reuse` keeps its picture when the serial has not
// changed, so that an unchanged pointer costs no new picture.
std::optional<CursorShot> cursorShot(const Connection& c, const std::optional<CursorShot>& reuse = std::nullopt);

}  // namespace platform::x11
