#pragma once
// Posted scrolling on wlroots desktops: a virtual pointer of our own on the
// seat (zwlr_virtual_pointer_v1). Distances go out as axis events in pixels
// from a finger source, which applications take as exact pixel deltas, and
// the pointer moves by absolute motion over the output layout.
//
// Main thread only; the requests are only sent, never waited for.
#include <QTimer>
#include <memory>

#include "platform/screens.h"
#include "platform/wayland/wayland_wheel.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace platform::wayland {

class WlClient;

class VirtualPointerWheel final : public WaylandWheel {
public:
    // None and the reason where the compositor offers no virtual pointer.
    static std::shared_ptr<VirtualPointerWheel> connect(std::shared_ptr<ScreenService> screens, QString* why);
    ~VirtualPointerWheel() override;

    bool trusted(bool ask) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override;

private:
    VirtualPointerWheel() : WaylandWheel(AxisPath::virtualPointer) {}
    void lift();
    void flush();

    std::shared_ptr<ScreenService> screens_;
    std::shared_ptr<WlClient> client_;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    QTimer liftTimer_;
    // The axes a finger stream has moved, to be stopped when it lifts.
    bool liftVertical_ = false, liftHorizontal_ = false;
};

}  // namespace platform::wayland
