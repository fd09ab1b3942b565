#pragma once
// Real input through the X server (XTest) and what the server says about
// focus and stacking, for tests that need the window manager's view.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QPoint>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "support/wait.h"

namespace xinput {

class Display {
public:
    Display() : conn_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        syms_ = xcb_key_symbols_alloc(conn_);
    }
    ~Display() {
        xcb_key_symbols_free(syms_);
        xcb_disconnect(conn_);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Desktop coordinates are X pixels on the test display (scale 1).
    void moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p); }
    void press(int button = 1) { fake(XCB_BUTTON_PRESS, uint8_t(button)); }
    void release(int button = 1) { fake(XCB_BUTTON_RELEASE, uint8_t(button)); }
    void click(QPoint p) {
        moveTo(p);
        press();
        release();
    }
    void key(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, sym);
        if (!codes) return;
        fake(XCB_KEY_PRESS, codes[0]);
        fake(XCB_KEY_RELEASE, codes[0]);
        std::free(codes);
    }

    xcb_window_t focus() {
        auto* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return w;
    }
    bool overrideRedirect(xcb_window_t w) { return attribute(w, [](auto* a) { return bool(a->override_redirect); }); }
    bool viewable(xcb_window_t w) {
        return attribute(w, [](auto* a) { return a->map_state == XCB_MAP_STATE_VIEWABLE; });
    }
    // A 32-bit property of `w`, or none.
    std::optional<uint32_t> cardinal(xcb_window_t w, const char* name) {
        auto* a = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = a ? a->atom : XCB_NONE;
        std::free(a);
        auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> out;
        if (r && xcb_get_property_value_length(r) == 4) out = *static_cast<uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return out;
    }
    // Where the server has the window's top-left corner, in root coordinates.
    QPoint origin(xcb_window_t w) {
        auto* r = xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, w, root_, 0, 0), nullptr);
        const QPoint out = r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
        std::free(r);
        return out;
    }
    // The child of the root that holds `w` (its frame under a window manager).
    xcb_window_t topLevel(xcb_window_t w) {
        for (;;) {
            auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
            if (!r) return w;
            const xcb_window_t parent = r->parent, root = r->root;
            std::free(r);
            if (parent == root || parent == XCB_NONE) return w;
            w = parent;
        }
    }
    // The pointer is over `w`'s top level by the server's own reckoning.
    bool pointerOver(xcb_window_t w) {
        auto* r = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr);
        const bool over = r && r->child == topLevel(w);
        std::free(r);
        return over;
    }
    // Moves to `p` until the server has the pointer over `w` there: a window
    // manager may still be placing a window that Qt already reports as moved.
    bool moveOnto(QPoint p, xcb_window_t w) {
        return testsupport::waitUntil([&] {
            moveTo(p);
            return pointerOver(w);
        });
    }
    // Position in the root's stacking order, bottom first; -1 when not a top level.
    int stackIndex(xcb_window_t w) {
        const xcb_window_t top = topLevel(w);
        auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (!r) return -1;
        const xcb_window_t* kids = xcb_query_tree_children(r);
        const int n = xcb_query_tree_children_length(r);
        const int i = int(std::find(kids, kids + n, top) - kids);
        std::free(r);
        return i < n ? i : -1;
    }

private:
    void fake(uint8_t type, uint8_t detail, QPoint p = {}) {
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(conn_);
        // Let the server and our own event loop see each step.
        xcb_aux_sync();
    }
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        testsupport::pump(30);
    }
    template <class F>
    bool attribute(xcb_window_t w, F f) {
        auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
        const bool out = a && f(a);
        std::free(a);
        return out;
    }
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* syms_ = nullptr;
};

// A plain application window that holds the focus the way the user's work does.
inline bool focusNormalWindow(QWidget& w, Display& x) {
    w.setGeometry(60, 80, 500, 300);
    w.show();
    w.activateWindow();
    return testsupport::waitUntil([&] { return w.isActiveWindow() && x.focus() == xcb_window_t(w.winId()); });
}

}  // namespace xinput
