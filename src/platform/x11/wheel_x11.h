#pragma once
// Posted scrolling through XTest (the wheel's buttons 4/5 vertical, 6/7
// horizontal) and the watch on the user's hands through XInput2 raw events,
// each on a connection of its own. The clicks go out from a thread of their
// own: finding the window under the pointer waits for the X server, which
// is busy with the capture's grabs, and the main thread must not.
#include <memory>

#include "platform/screens.h"
#include "platform/wheel_input.h"

namespace platform {
class SerialQueue;
}

namespace platform::x11 {

class XTestWheel final : public WheelInput {
public:
    explicit XTestWheel(std::shared_ptr<ScreenService> screens);
    ~XTestWheel() override;

    bool trusted(bool ask) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override;
    void setPixelsPerClick(double figure) override;
    double pixelsPerClick() const override;
    WheelClicks clicksPosted() const override;
    std::unique_ptr<HandWatch> watchHands(std::function<void()> onHand) override;

private:
    struct Sender;
    // `at` in root pixels; none off every screen.
    std::optional<QPoint> rootPixel(QPointF global) const;

    std::shared_ptr<ScreenService> screens_;
    std::shared_ptr<Sender> sender_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace platform::x11
