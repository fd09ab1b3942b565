/*
 * Opens a window on its own X connection and keeps repainting it from a background thread until
 * the object is destroyed. The constructor creates and maps the window before it starts the
 * thread, so run() can rely on both handles; the destructor raises stop_ and joins before it gives
 * them up. The owner can ask for viewable() and repaints() meanwhile.
 */
#include "moving_pattern.h"

#include <chrono>
#include <cstdlib>

namespace testsupport {

MovingPattern::MovingPattern(const QRect& rect) : rect_(rect) {
    conn_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure; window_ then stays 0 and no thread starts, so
    // viewable() answers false.
    if (xcb_connection_has_error(conn_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    // The values must follow the order of the mask bits, back pixel first. Override-redirect keeps
    // a window manager from placing or framing the window.
    const uint32_t values[] = {field, 1};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    thread_ = std::thread([this] { run(); });
}

MovingPattern::~MovingPattern() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!conn_) return;
    if (window_) xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
    xcb_disconnect(conn_);
}

bool MovingPattern::viewable() const {
    if (!conn_ || !window_) return false;
    auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window_), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
}

void MovingPattern::run() {
    xcb_gcontext_t fieldGc = xcb_generate_id(conn_), blockGc = xcb_generate_id(conn_);
    const uint32_t f = field, b = block;
    xcb_create_gc(conn_, fieldGc, window_, XCB_GC_FOREGROUND, &f);
    xcb_create_gc(conn_, blockGc, window_, XCB_GC_FOREGROUND, &b);
    auto next = std::chrono::steady_clock::now();
    int x = 0;
    while (!stop_) {
        const xcb_rectangle_t all{0, 0, uint16_t(rect_.width()), uint16_t(rect_.height())};
        const xcb_rectangle_t square{int16_t(x), int16_t(blockTop), uint16_t(blockSide), uint16_t(blockSide)};
        xcb_poly_fill_rectangle(conn_, window_, fieldGc, 1, &all);
        xcb_poly_fill_rectangle(conn_, window_, blockGc, 1, &square);
        // A round trip, so the server has painted before the next frame.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        ++repaints_;
        // With a width of 640 the range is 580: after 576 comes 584 % 580 = 4, back at the left
        // edge.
        x = (x + 8) % std::max(1, rect_.width() - blockSide);
        // Deadlines build on each other, so time spent painting does not stretch the frame
        // interval.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    xcb_free_gc(conn_, fieldGc);
    xcb_free_gc(conn_, blockGc);
}

}  // namespace testsupport
