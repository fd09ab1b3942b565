#pragma once
// Posted scrolling on wlroots desktops: a virtual pointer of our own on the
// seat (zwlr_virtual_pointer_v1). Distances go out as axis events in pixels
// from a finger source, which applications take as exact pixel deltas, and
// the pointer moves by absolute motion over the output layout.
//
// No Wayland client may watch the user's input or ask where the pointer is:
// watchHands gives none and pointer() none (see scroll/motion_check.h for
// what stands in). Main thread only; the requests are only sent, never
// waited for.
#include <QTimer>
#include <memory>

#include "platform/screens.h"
#include "platform/wayland/axis_path.h"
#include "platform/wheel_input.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace platform::wayland {

class WlClient;

class VirtualPointerWheel final : public WheelInput {
public:
    // None and the reason where the compositor offers no virtual pointer.
    static std::shared_ptr<VirtualPointerWheel> connect(std::shared_ptr<ScreenService> screens, QString* why);
    ~VirtualPointerWheel() override;

    bool trusted(bool ask) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override;
    bool exactPixels() const override { return true; }
    std::optional<QPointF> pointer() const override { return std::nullopt; }
    void setPixelsPerClick(double figure) override { axis_.setPixelsPerClick(figure); }
    double pixelsPerClick() const override { return axis_.pixelsPerClick(); }
    WheelClicks clicksPosted() const override { return axis_.clicksPosted(); }
    std::unique_ptr<HandWatch> watchHands(std::function<void()>) override { return nullptr; }

    // A finger stream ends after this long without a post: the finger lifts.
    // Past 150 ms toolkits no longer count the last amounts towards a fling,
    // so lifting adds no motion of its own.
    static constexpr int liftMs = 200;

private:
    VirtualPointerWheel() = default;
    void lift();
    void flush();

    std::shared_ptr<ScreenService> screens_;
    std::shared_ptr<WlClient> client_;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    AxisConverter axis_{AxisPath::virtualPointer};
    QTimer liftTimer_;
    // The axes a finger stream has moved, to be stopped when it lifts.
    bool liftVertical_ = false, liftHorizontal_ = false;
};

}  // namespace platform::wayland
