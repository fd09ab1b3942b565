/*
 * Puts a solid-colour window on the X display over a connection of its own, so the server treats
 * it as another client's. The constructor creates and maps it, and the other calls queue one
 * request and flush, without waiting for the server. Only viewable() makes a round trip.
 */
#include "support/x11_window.h"

#include <cstdlib>

namespace testsupport {

ForeignWindow::ForeignWindow(const QRect& rect, uint32_t rgb, bool overrideRedirect) {
    conn_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so conn_ still needs its disconnect; window_
    // stays 0 and viewable() reports false.
    if (xcb_connection_has_error(conn_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    // Values must follow the ascending bit order of the mask flags: back pixel, override-redirect,
    // event mask.
    const uint32_t values[] = {rgb, uint32_t(overrideRedirect), XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
}

ForeignWindow::~ForeignWindow() {
    if (!conn_) return;
    if (window_) xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
    xcb_disconnect(conn_);
}

bool ForeignWindow::viewable() const {
    if (!conn_ || !window_) return false;
    // Requests are handled in order, so the reply comes after this connection's earlier ones were
    // processed.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window_), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
}

void ForeignWindow::raise() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(conn_);
}

void ForeignWindow::lower() {
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(conn_);
}

void ForeignWindow::moveTo(int x, int y) {
    // Negative positions survive the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server
    // reads as -5.
    const uint32_t at[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(conn_);
}

void ForeignWindow::map() {
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
}

void ForeignWindow::unmap() {
    xcb_unmap_window(conn_, window_);
    xcb_flush(conn_);
}

}  // namespace testsupport
