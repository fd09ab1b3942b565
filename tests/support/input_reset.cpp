/*
 * Asks the X server over a connection of its own what is down and answers each held button or key
 * with a fake XTest release. It then tries to grab the pointer, to learn whether another client
 * holds it. All three steps add to one count, which stays 0 when the display cannot be reached.
 */
#include "support/input_reset.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace testsupport {

int releaseHeldInput() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // object still has to be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    int released = 0;
    if (auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
        // The core pointer mask has bits for five buttons; button 3 tests XCB_BUTTON_MASK_1 << 2.
        for (int button = 1; button <= 5; ++button)
            if (p->mask & (XCB_BUTTON_MASK_1 << (button - 1))) {
                xcb_test_fake_input(c, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                ++released;
            }
        std::free(p);
    }
    if (auto* k = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
        // X keycodes start at 8. The keymap is 32 bytes, one bit a key: keycode 38 is bit 6 of
        // byte 4.
        for (int code = 8; code < 256; ++code)
            if (k->keys[code / 8] & (1 << (code % 8))) {
                xcb_test_fake_input(c, XCB_KEY_RELEASE, uint8_t(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                ++released;
            }
        std::free(k);
    }
    // A grab someone else still holds is a window manager's menu that an
    // earlier test's stray click opened: Escape closes it.
    auto* g = xcb_grab_pointer_reply(c, xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME), nullptr);
    if (g && g->status == XCB_GRAB_STATUS_ALREADY_GRABBED) {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
        if (xcb_keycode_t* esc = xcb_key_symbols_get_keycode(syms, 0xff1b)) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, esc[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, esc[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            std::free(esc);
            ++released;
        }
        xcb_key_symbols_free(syms);
    } else {
        // A grab that succeeded was only the probe and must not outlive it.
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    }
    std::free(g);
    // Waiting for a reply makes sure the server has handled the requests before the connection
    // closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return released;
}

}  // namespace testsupport
