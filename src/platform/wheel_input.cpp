#include "platform/wheel_input.h"

#include <algorithm>
#include <cmath>

#include "platform/installed.h"
#include "platform/screens.h"

namespace platform {

void ClickCounter::setPixelsPerClick(double figure) {
    // A click of less than a pixel or of more than a tall page is no figure.
    if (std::isfinite(figure)) perClick_ = std::clamp(figure, 1.0, 4000.0);
}

int ClickCounter::add(double pixels) {
    if (!std::isfinite(pixels)) return 0;
    // Turning back drops what was saved up for the other way.
    if (carry_ * pixels < 0) carry_ = 0;
    carry_ += pixels;
    const int clicks = int(std::trunc(carry_ / perClick_));
    carry_ -= clicks * perClick_;
    total_ += clicks;
    return clicks;
}

std::optional<QPointF> WheelInput::pointer() const { return screenService().pointerLocation(); }

WheelInput& wheelInput() { return Installed<WheelInput>::get("wheel input"); }
std::shared_ptr<WheelInput> sharedWheelInput() { return Installed<WheelInput>::shared(); }
void setWheelInput(std::shared_ptr<WheelInput> service) { Installed<WheelInput>::set(std::move(service)); }

}  // namespace platform
