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
    ClickCounter h = horizontal_, v = vertical_;
    const int ch = h.add(dx), cv = v.add(dy);
    if ((ch || cv) && !pointerOnWindowAt(at)) return;  // dropped whole: nothing was sent
    horizontal_ = h;
    vertical_ = v;
    if ((!ch && !cv) || !conn_->ok()) return;
    // Negative towards the end of the page: down is button 5, right is 7.
    if (cv) click(cv < 0 ? 5 : 4, std::abs(cv));
    if (ch) click(ch < 0 ? 7 : 6, std::abs(ch));
    xcb_flush(conn_->get());
}

bool XTestWheel::pointerOnWindowAt(QPointF at) const {
    // Clicks go to the window under the pointer. Where the user has moved it
    // off the page (onto our bar, or another window), the clicks would
    // scroll something else, and moving the pointer back would take it from
    // the user's hand: they are left out until it is back.
    if (!conn_->ok()) return false;
    const auto p = rootPixel(at);
    if (!p) return false;
    xcb_connection_t* c = conn_->get();
    auto q = xcb_query_pointer(c, conn_->root());
    auto t = xcb_translate_coordinates(c, conn_->root(), conn_->root(), int16_t(p->x()), int16_t(p->y()));
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, q, nullptr));
    Reply<xcb_translate_coordinates_reply_t> target(xcb_translate_coordinates_reply(c, t, nullptr));
    return pointer && target && pointer->same_screen && pointer->child == target->child;
}

void XTestWheel::setPixelsPerClick(double figure) {
    horizontal_.setPixelsPerClick(figure);
    vertical_.setPixelsPerClick(figure);
}

}  // namespace platform::x11
