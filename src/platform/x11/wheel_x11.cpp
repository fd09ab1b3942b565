#include "platform/x11/wheel_x11.h"

#include <xcb/xtest.h>

#include <atomic>
#include <cmath>

#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

// Everything the sending thread touches; the counters' totals and the figure
// are read on the main thread.
struct XTestWheel::Sender {
    Connection conn;
    ClickCounter horizontal, vertical;
    std::atomic<int64_t> totalH{0}, totalV{0};
    std::atomic<double> figure{ClickCounter::defaultPixelsPerClick};

    void motion(QPoint p) {
        xcb_test_fake_input(conn.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn.root(), int16_t(p.x()), int16_t(p.y()), 0);
    }
    void click(int button, int times) {
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(conn.get(), XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(conn.get(), XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
    }
    // Clicks go to the window under the pointer. Where the user has moved it
    // off the page (onto our bar, or another window), the clicks would
    // scroll something else, and moving the pointer back would take it from
    // the user's hand: they are left out until it is back.
    bool pointerOnWindowAt(QPoint p) {
        xcb_connection_t* c = conn.get();
        auto q = xcb_query_pointer(c, conn.root());
        auto t = xcb_translate_coordinates(c, conn.root(), conn.root(), int16_t(p.x()), int16_t(p.y()));
        Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, q, nullptr));
        Reply<xcb_translate_coordinates_reply_t> target(xcb_translate_coordinates_reply(c, t, nullptr));
        return pointer && target && pointer->same_screen && pointer->child == target->child;
    }
    void post(double dx, double dy, QPoint at) {
        // The core wheel has no fractions: a stream of small amounts becomes
        // a click whenever it has added up to one.
        ClickCounter h = horizontal, v = vertical;
        const int ch = h.add(dx), cv = v.add(dy);
        if (!ch && !cv) {
            horizontal = h, vertical = v;
            return;
        }
        if (!pointerOnWindowAt(at)) return;  // dropped whole: nothing was sent or counted
        horizontal = h, vertical = v;
        // Negative towards the end of the page: down is button 5, right is 7.
        if (cv) click(cv < 0 ? 5 : 4, std::abs(cv));
        if (ch) click(ch < 0 ? 7 : 6, std::abs(ch));
        xcb_flush(conn.get());
        totalH = horizontal.total();
        totalV = vertical.total();
    }
};

XTestWheel::XTestWheel(std::shared_ptr<ScreenService> screens)
    : screens_(std::move(screens)),
      sender_(std::make_shared<Sender>()),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("wheel"))) {}

XTestWheel::~XTestWheel() = default;

bool XTestWheel::trusted(bool) { return sender_->conn.ok() && sender_->conn.hasExtension("XTEST"); }

std::optional<QPoint> XTestWheel::rootPixel(QPointF global) const {
    const auto list = screens_->screens();
    const QRectF primary = screens_->primaryDesktopRect();
    for (const Screen& s : list) {
        if (!screenHolds(s.frame, global)) continue;
        const QPointF local = toDesktop(global, primary) - toDesktop(s.frame, primary).topLeft();
        return s.pixelGeometry.topLeft() + QPoint(int(std::floor(local.x() * s.scale)), int(std::floor(local.y() * s.scale)));
    }
    return std::nullopt;
}

void XTestWheel::moveMouse(QPointF to) {
    const auto p = rootPixel(to);
    if (!p || !sender_->conn.ok()) return;
    queue_->async([s = sender_, p = *p] {
        s->motion(p);
        xcb_flush(s->conn.get());
    });
}

void XTestWheel::post(double dx, double dy, QPointF at, bool) {
    const auto p = rootPixel(at);
    if (!p || !sender_->conn.ok() || (!dx && !dy)) return;
    queue_->async([s = sender_, dx, dy, p = *p] { s->post(dx, dy, p); });
}

void XTestWheel::setPixelsPerClick(double figure) {
    ClickCounter probe;
    probe.setPixelsPerClick(figure);
    sender_->figure = probe.pixelsPerClick();
    queue_->async([s = sender_, figure] {
        s->horizontal.setPixelsPerClick(figure);
        s->vertical.setPixelsPerClick(figure);
    });
}

double XTestWheel::pixelsPerClick() const { return sender_->figure; }

WheelClicks XTestWheel::clicksPosted() const { return {sender_->totalH, sender_->totalV}; }

}  // namespace platform::x11
