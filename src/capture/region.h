#pragma once
// One screen and a rectangle on it, in global points (origin at the
// bottom-left of the primary screen, y up).
#include <QRectF>
#include <cstdint>

#include "platform/screens.h"

namespace capture {

struct Region {
    platform::Screen screen;
    QRectF rect;

    Region(platform::Screen s, QRectF r) : screen(std::move(s)), rect(r) {}

    // The screen's display identifier, else the main display's.
    uint32_t displayID() const;
    // The rectangle in the display's own coordinates: top-left origin, y down.
    QRectF sourceRect() const;
    double scale() const { return screen.scale; }
};

}  // namespace capture
