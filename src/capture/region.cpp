/*
 * Resolves a region against its screen, giving identifier 0 when neither that screen nor the main
 * one has a number.
 */
#include "capture/region.h"

#include "platform/geometry.h"

namespace capture {

uint32_t Region::displayID() const {
    if (screen.number) return *screen.number;
    return platform::screenService().mainScreen().number.value_or(0);
}

QRectF Region::sourceRect() const { return platform::toTopDown(rect, screen.frame); }

}  // namespace capture
