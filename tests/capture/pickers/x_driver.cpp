/*
 * Drives the X test display as separate clients beside the application under test. Input injects
 * pointer, button and key events through the XTEST extension, and ManagedWindow puts up a window
 * that the window manager treats like any other program's. Each object owns its connection and
 * closes it at the end. Input waits until the server has handled an event, while ManagedWindow
 * only sends its requests, so callers poll viewable() or the focus before relying on them.
 * Positions are root pixels with y pointing down.
 */
#include "x_driver.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "support/wait.h"
#include "support/xcb_reply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xdriver {
namespace {

using testsupport::Freed;
using testsupport::atom;

}  // namespace

Input::Input() {
    conn_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

Input::~Input() { xcb_disconnect(conn_); }

// The reply itself is thrown away; waiting for it is the point. The server handles a connection's
// requests in order, so the event sent before has been processed by then. The receiving
// application may still have to read it.
void Input::sync() const { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

void Input::moveTo(QPoint p) {
    // A detail of 0 makes the motion absolute, so p is a place on the root window and not a step.
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(p.x()), int16_t(p.y()), 0);
    sync();
}

void Input::button(int b, bool down) {
    xcb_test_fake_input(conn_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(b), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void Input::key(uint32_t keysym, bool down) {
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(conn_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
    // The list of key codes ends with XCB_NO_SYMBOL, and the first one is used. A keysym that no
    // key produces sends nothing and reports no error.
    if (codes && codes[0] != XCB_NO_SYMBOL)
        xcb_test_fake_input(conn_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    std::free(codes);
    xcb_key_symbols_free(syms);
    sync();
}

void Input::drag(QPoint a, QPoint b) {
    moveTo(a);
    button(1, true);
    // Goes in quarters of the way, so the receiver gets moves in between; at i = 4 the formula
    // yields exactly b.
    for (int i = 1; i <= 4; ++i) moveTo(a + (b - a) * i / 4);
    button(1, false);
}

xcb_window_t Input::inputFocus() const {
    Freed r(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    return r ? r->focus : XCB_NONE;
}

xcb_window_t Input::activeWindow() const {
    Freed r(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, root_, atom(conn_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The length is in bytes and a window id takes four, so a missing or empty property is
    // answered with none.
    if (!r || xcb_get_property_value_length(r.p) < 4) return XCB_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.p));
}

ManagedWindow::ManagedWindow(const QRect& rect, uint32_t rgb, uint32_t pid, bool decorated, Kind kind)
    : requested_(rect) {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(conn_);
    // X reads the values in the order of their mask bits: the background pixel first, then the
    // event mask. The server paints the background itself, so no drawing code is needed.
    const uint32_t values[] = {rgb, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    auto set = [&](const char* name, xcb_atom_t type, uint32_t n, const uint32_t* data) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom(conn_, name), type, 32, n, data);
    };
    set("_NET_WM_PID", XCB_ATOM_CARDINAL, 1, &pid);
    // The user asked for this place and size: the window manager keeps them.
    uint32_t hints[18] = {1 | 2, uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()), uint32_t(rect.height())};
    set("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, 18, hints);
    const uint32_t wmHints[9] = {1, 1};  // input: the window takes the focus
    set("WM_HINTS", XCB_ATOM_WM_HINTS, 9, wmHints);
    if (!decorated) {
        const uint32_t motif[5] = {2, 0, 0, 0, 0};  // decorations: none
        set("_MOTIF_WM_HINTS", atom(conn_, "_MOTIF_WM_HINTS"), 5, motif);
    }
    if (kind.type) {
        const uint32_t type = atom(conn_, kind.type);
        set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 1, &type);
    }
    if (!kind.shadow.isNull()) {
        // This property wants left, right, top, bottom, which is not the order of QMargins'
        // constructor.
        const uint32_t e[4] = {uint32_t(kind.shadow.left()), uint32_t(kind.shadow.right()), uint32_t(kind.shadow.top()),
                               uint32_t(kind.shadow.bottom())};
        set("_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4, e);
    }
    const char title[] = "test window";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    // Mapping comes last, since the window manager reads the properties above when it takes the
    // window over.
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
}

ManagedWindow::~ManagedWindow() {
    xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
    // The next connection may reuse this window's id: wait until the window
    // manager has let go of it.
    const xcb_atom_t list = atom(conn_, "_NET_CLIENT_LIST");
    testsupport::waitUntil([&] {
        Freed r(xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, root_, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        // No reply means the list cannot be read, and waiting longer would not help.
        if (!r) return true;
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
        const int n = xcb_get_property_value_length(r.p) / 4;
        return std::find(ids, ids + n, window_) == ids + n;
    });
    xcb_disconnect(conn_);
}

// Viewable is more than mapped: every ancestor, including the window manager's frame, must be
// mapped too.
bool ManagedWindow::viewable() const {
    Freed a(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window_), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Asks the window manager for activation by a message to the root window, with source 2, the value
// for pagers. It is only a request, so callers wait until activeWindow() and inputFocus() agree.
void ManagedWindow::activate() const {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window_;
    ev.type = atom(conn_, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2;
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
}

// Geometry gives a position relative to the parent, which may be the window manager's frame, so
// only the size is taken from it. The place comes from translating the window's own origin to the
// root. A failed request gives a null rectangle.
QRect ManagedWindow::rootRect() const {
    Freed g(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window_), nullptr));
    Freed t(xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window_, root_, 0, 0), nullptr));
    if (!g || !t) return {};
    return QRect(t->dst_x, t->dst_y, g->width, g->height);
}

}  // namespace xdriver
