#include "platform/wayland/virtual_pointer.h"

#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "platform/geometry.h"
#include "platform/wayland/wl_client.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000);
}

// Absolute motion is a fraction of the layout's bounding box; a finer grid
// than its logical pixels keeps a point's fractions.
constexpr int grid = 8;

}  // namespace

std::shared_ptr<VirtualPointerWheel> VirtualPointerWheel::connect(std::shared_ptr<ScreenService> screens,
                                                                  QString* why) {
    auto client = WlClient::connect(why);
    if (!client) return nullptr;
    if (!client->version(zwlr_virtual_pointer_manager_v1_interface.name)) {
        if (why) *why = QStringLiteral("the compositor offers no virtual pointer (zwlr_virtual_pointer_manager_v1)");
        return nullptr;
    }
    std::shared_ptr<VirtualPointerWheel> w(new VirtualPointerWheel);
    w->screens_ = std::move(screens);
    w->client_ = std::move(client);
    w->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        w->client_->bind(&zwlr_virtual_pointer_manager_v1_interface, 2, nullptr));
    // The device is made now, long before the first scroll: clients bind a
    // seat's pointer only once it has one, and lose a new device's first events.
    if (w->manager_)
        w->pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(w->manager_, w->client_->seat());
    w->flush();
    w->liftTimer_.setSingleShot(true);
    w->liftTimer_.setInterval(liftMs);
    QObject::connect(&w->liftTimer_, &QTimer::timeout, [raw = w.get()] { raw->lift(); });
    return w;
}

VirtualPointerWheel::~VirtualPointerWheel() {
    liftTimer_.stop();
    if (touching_) lift();
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    flush();
}

bool VirtualPointerWheel::trusted(bool) { return pointer_ && client_->alive(); }

void VirtualPointerWheel::flush() {
    if (client_ && client_->alive()) wl_display_flush(client_->display());
}

void VirtualPointerWheel::post(double dx, double dy, QPointF, bool continuous) {
    if (!trusted(false)) return;
    const uint32_t source = continuous ? WL_POINTER_AXIS_SOURCE_FINGER : WL_POINTER_AXIS_SOURCE_CONTINUOUS;
    for (const AxisEvent& e : axis_.convert(dx, dy)) {
        const uint32_t t = nowMs();
        zwlr_virtual_pointer_v1_axis_source(pointer_, source);
        if (e.vertical != 0)
            zwlr_virtual_pointer_v1_axis(pointer_, t, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(e.vertical));
        if (e.horizontal != 0)
            zwlr_virtual_pointer_v1_axis(pointer_, t, WL_POINTER_AXIS_HORIZONTAL_SCROLL,
                                         wl_fixed_from_double(e.horizontal));
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
    flush();
    if (continuous) {
        touching_ = true;
        liftTimer_.start();
    }
}

void VirtualPointerWheel::lift() {
    if (!touching_ || !trusted(false)) return;
    touching_ = false;
    const uint32_t t = nowMs();
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_FINGER);
    zwlr_virtual_pointer_v1_axis_stop(pointer_, t, WL_POINTER_AXIS_VERTICAL_SCROLL);
    zwlr_virtual_pointer_v1_axis_stop(pointer_, t, WL_POINTER_AXIS_HORIZONTAL_SCROLL);
    zwlr_virtual_pointer_v1_frame(pointer_);
    flush();
}

void VirtualPointerWheel::moveMouse(QPointF to) {
    if (!trusted(false)) return;
    QRect box;
    for (const OutputInfo& o : client_->outputs()) box = box.united(o.logical);
    if (box.isEmpty()) return;
    // Qt's desktop coordinates on Wayland are the compositor's layout.
    const QPointF p = toDesktop(to, screens_->primaryDesktopRect()) - QPointF(box.topLeft());
    const double w = double(box.width()) * grid, h = double(box.height()) * grid;
    if (w > UINT32_MAX || h > UINT32_MAX) return;
    const auto x = uint32_t(std::clamp(std::lround(p.x() * grid), 0L, long(w) - 1));
    const auto y = uint32_t(std::clamp(std::lround(p.y() * grid), 0L, long(h) - 1));
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, nowMs(), x, y, uint32_t(w), uint32_t(h));
    zwlr_virtual_pointer_v1_frame(pointer_);
    flush();
}

}  // namespace platform::wayland
