#include "platform/x11/wheel_x11.h"

#include <xcb/xtest.h>

#include <cmath>

#include "platform/geometry.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

XTestWheel::XTestWheel(std::shared_ptr<ScreenService> screens)
    : screens_(std::move(screens)), conn_(std::make_unique<Connection>()) {}

XTestWheel::~XTestWheel() = default;

bool XTestWheel::trusted(bool) { return conn_->ok() && conn_->hasExtension("XTEST"); }

std::optional<QPoint> XTestWheel::rootPixel(QPointF global) const {
    const auto list = screens_->screens();
    const QRectF primary = screens_->primaryDesktopRect();
    for (const Screen& s : list) {
        if (!s.frame.contains(global)) continue;
        const QPointF local = toDesktop(global, primary) - toDesktop(s.frame, primary).topLeft();
        return s.pixelGeometry.topLeft() + QPoint(int(std::floor(local.x() * s.scale)), int(std::floor(local.y() * s.scale)));
    }
    return std::nullopt;
}

void XTestWheel::moveMouse(QPointF to) {
    if (!conn_->ok()) return;
    const auto p = rootPixel(to);
    if (!p) return;
    xcb_test_fake_input(conn_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn_->root(), int16_t(p->x()),
                        int16_t(p->y()), 0);
    xcb_flush(conn_->get());
}

void XTestWheel::click(int button, int times) {
    for (int i = 0; i < times; ++i) {
        xcb_test_fake_input(conn_->get(), XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_->get(), XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
}

void XTestWheel::post(double dx, double dy, QPointF at, bool) {
    // The core wheel has no fractions: a stream of small amounts becomes a
    // click whenever it has added up to one (the X server offers no smooth
    // scrolling that XTest could post).
    const int h = horizontal_.add(dx);
    const int v = vertical_.add(dy);
    if ((!h && !v) || !conn_->ok()) return;
    // Clicks go to the window under the pointer: bring it to `at` first
    // when it has wandered off.
    if (const auto p = rootPixel(at)) {
        Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(conn_->get(), xcb_query_pointer(conn_->get(), conn_->root()), nullptr));
        if (!r || std::abs(r->root_x - p->x()) > 2 || std::abs(r->root_y - p->y()) > 2)
            xcb_test_fake_input(conn_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn_->root(), int16_t(p->x()),
                                int16_t(p->y()), 0);
    }
    // Negative towards the end of the page: down is button 5, right is 7.
    if (v) click(v < 0 ? 5 : 4, std::abs(v));
    if (h) click(h < 0 ? 7 : 6, std::abs(h));
    xcb_flush(conn_->get());
}

void XTestWheel::setPixelsPerClick(double figure) {
    horizontal_.setPixelsPerClick(figure);
    vertical_.setPixelsPerClick(figure);
}

}  // namespace platform::x11
