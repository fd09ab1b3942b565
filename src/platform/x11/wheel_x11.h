#pragma once
// Posted scrolling through XTest (the wheel's buttons 4/5 vertical, 6/7
// horizontal) and the watch on the user's hands through XInput2 raw events,
// each on a connection of its own.
#include <memory>

#include "platform/screens.h"
#include "platform/wheel_input.h"

namespace platform::x11 {

class Connection;

class XTestWheel final : public WheelInput {
public:
    explicit XTestWheel(std::shared_ptr<ScreenService> screens);
    ~XTestWheel() override;

    bool trusted(bool ask) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override;
    void setPixelsPerClick(double figure) override;
    double pixelsPerClick() const override { return vertical_.pixelsPerClick(); }
    WheelClicks clicksPosted() const override { return {horizontal_.total(), vertical_.total()}; }
    std::unique_ptr<HandWatch> watchHands(std::function<void()> onHand) override;

private:
    // `at` in root pixels; none off every screen.
    std::optional<QPoint> rootPixel(QPointF global) const;
    void click(int button, int times);
    // The pointer is over the top-level window that lies at `at`.
    bool pointerOnWindowAt(QPointF at) const;

    std::shared_ptr<ScreenService> screens_;
    std::unique_ptr<Connection> conn_;
    ClickCounter horizontal_;
    ClickCounter vertical_;
};

}  // namespace platform::x11
