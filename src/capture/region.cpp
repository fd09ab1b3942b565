#include "capture/region.h"

namespace capture {

uint32_t Region::displayID() const {
    if (screen.number) return *screen.number;
    return platform::screenService().mainScreen().number.value_or(0);
}

QRectF Region::sourceRect() const {
    return {rect.x() - screen.frame.x(), screen.frame.y() + screen.frame.height() - (rect.y() + rect.height()),
            rect.width(), rect.height()};
}

}  // namespace capture
