#include "platform/wayland/virtual_pointer.h"

#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/geometry.h"
#include "platform/stream_thread.h"
#include "platform/wayland/wl_client.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

uint32_t nowMs() { return uint32_t(monotonicNs() / 1'000'000); }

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
    lift();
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
    // One axis a frame, each with its source: sway 1.7 aborts on a frame whose
    // axis events disagree about their source.
    auto axis = [&](uint32_t which, double value) {
        if (value == 0) return;
        zwlr_virtual_pointer_v1_axis_source(pointer_, source);
        zwlr_virtual_pointer_v1_axis(pointer_, nowMs(), which, wl_fixed_from_double(value));
        zwlr_virtual_pointer_v1_frame(pointer_);
        if (continuous) (which == WL_POINTER_AXIS_VERTICAL_SCROLL ? liftVertical_ : liftHorizontal_) = true;
    };
    for (const AxisEvent& e : axis_.convert(dx, dy)) {
        axis(WL_POINTER_AXIS_VERTICAL_SCROLL, e.vertical);
        axis(WL_POINTER_AXIS_HORIZONTAL_SCROLL, e.horizontal);
    }
    flush();
    if (liftVertical_ || liftHorizontal_) liftTimer_.start();
}

void VirtualPointerWheel::lift() {
    if (!trusted(false)) return;
    // Only the axes that moved: sway 1.7 also aborts on the stop of an axis that never did.
    for (auto [which, moved] : {std::pair{WL_POINTER_AXIS_VERTICAL_SCROLL, &liftVertical_},
                                std::pair{WL_POINTER_AXIS_HORIZONTAL_SCROLL, &liftHorizontal_}}) {
        if (!*moved) continue;
        *moved = false;
        zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_FINGER);
        zwlr_virtual_pointer_v1_axis_stop(pointer_, nowMs(), which);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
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
