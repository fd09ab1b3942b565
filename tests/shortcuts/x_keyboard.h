#pragma once
// Another client on the test display: types with XTest and holds key grabs.
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <vector>

#include "platform/keys.h"
#include "platform/x11/connection.h"
#include "platform/x11/keymap_x11.h"

namespace testsupport {

inline bool onX11() { return QGuiApplication::platformName() == "xcb"; }

class XKeyboard {
public:
    bool ok() const { return conn_.ok(); }
    xcb_connection_t* get() const { return conn_.get(); }

    xcb_keycode_t keycode(uint16_t code) const {
        auto map = platform::x11::Keymap::load(conn_.get());
        auto kc = map ? map->keycode(code) : std::nullopt;
        return kc.value_or(0);
    }

    // Holds the modifier keys of a hot-key mask, taps the key, lets go.
    void tap(uint16_t code, uint32_t mods) {
        namespace M = platform::HotKeyMods;
        std::vector<xcb_keycode_t> held;
        // The modifier keys at the edge: command = Ctrl, control = Super, option = Alt.
        const std::pair<uint32_t, uint16_t> modKeys[] = {{M::command, 55}, {M::shift, 56}, {M::option, 58}, {M::control, 59}};
        for (auto [bit, key] : modKeys)
            if (mods & bit) held.push_back(keycode(key));
        for (auto kc : held) fake(XCB_KEY_PRESS, kc);
        fake(XCB_KEY_PRESS, keycode(code));
        fake(XCB_KEY_RELEASE, keycode(code));
        for (auto it = held.rbegin(); it != held.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
        sync();
    }

    // A grab of our own on the root window; true when the server gave it.
    bool grab(uint16_t code, uint16_t xMask) {
        auto cookie = xcb_grab_key_checked(conn_.get(), 1, conn_.root(), xMask, keycode(code), XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        platform::x11::Reply<xcb_generic_error_t> error(xcb_request_check(conn_.get(), cookie));
        return !error;
    }

    void sync() {
        platform::x11::Reply<xcb_get_input_focus_reply_t> r(
            xcb_get_input_focus_reply(conn_.get(), xcb_get_input_focus(conn_.get()), nullptr));
    }

private:
    void fake(uint8_t type, xcb_keycode_t kc) {
        xcb_test_fake_input(conn_.get(), type, kc, XCB_CURRENT_TIME, conn_.root(), 0, 0, 0);
    }
    platform::x11::Connection conn_;
};

}  // namespace testsupport
