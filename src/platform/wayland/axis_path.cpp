#include "platform/wayland/axis_path.h"

#include <cmath>
#include <cstdlib>

namespace platform::wayland {

std::vector<AxisEvent> AxisConverter::convert(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return {};
    if (exactPixels()) return {{-dx, -dy}};  // positive axis values go towards the end
    // KDE's portal inverts the sign once more: a positive value scrolls back.
    const int ch = horizontal_.add(dx), cv = vertical_.add(dy);
    std::vector<AxisEvent> out;
    for (int i = 0; i < std::abs(cv); ++i) out.push_back({0, cv < 0 ? -kdeUnitsPerClick : kdeUnitsPerClick});
    for (int i = 0; i < std::abs(ch); ++i) out.push_back({ch < 0 ? -kdeUnitsPerClick : kdeUnitsPerClick, 0});
    return out;
}

void AxisConverter::setPixelsPerClick(double figure) {
    horizontal_.setPixelsPerClick(figure);
    vertical_.setPixelsPerClick(figure);
}

}  // namespace platform::wayland
