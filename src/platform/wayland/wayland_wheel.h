#pragma once
// What every Wayland path to posted scrolling shares: distances converted for
// the desktop's path (axis_path.h), and neither a pointer location nor a
// watch on the user's hands, which no Wayland client is given (see
// scroll/motion_check.h for what stands in).
#include "platform/wayland/axis_path.h"
#include "platform/wheel_input.h"

namespace platform::wayland {

class WaylandWheel : public WheelInput {
public:
    explicit WaylandWheel(AxisPath path) : axis_(path) {}

    bool exactPixels() const override { return axis_.exactPixels(); }
    std::optional<QPointF> pointer() const override { return std::nullopt; }
    void setPixelsPerClick(double figure) override { axis_.setPixelsPerClick(figure); }
    double pixelsPerClick() const override { return axis_.pixelsPerClick(); }
    WheelClicks clicksPosted() const override { return axis_.clicksPosted(); }
    std::unique_ptr<HandWatch> watchHands(std::function<void()>) override { return nullptr; }

    // A smooth stream ends after this long without a post: the finger lifts.
    // Past 150 ms toolkits no longer count the last amounts towards a fling,
    // so lifting adds no motion of its own.
    static constexpr int liftMs = 200;

protected:
    AxisConverter axis_;
};

}  // namespace platform::wayland
