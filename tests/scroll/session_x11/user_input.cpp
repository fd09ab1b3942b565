/*
 * Posts button and key events on the display's own input devices instead of the XTEST ones. Each
 * call opens its own X connection, looks up a fitting slave device through XInput2, sends the
 * press, the release or both, and disconnects, so no state is kept between calls. True means that
 * a device was found and the requests were sent, not that the server accepted them.
 */
#include "user_input.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QByteArray>
#include <cstdlib>
#include <optional>

namespace scrolltest {
namespace {

// The first slave device of `use` whose name does not say XTEST.
std::optional<uint8_t> device(xcb_connection_t* c, uint16_t use) {
    auto* r = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!r) return std::nullopt;
    std::optional<uint8_t> found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(r); it.rem && !found; xcb_input_xi_device_info_next(&it)) {
        // The name in the reply has no terminating zero, so its length must be passed.
        const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
        if (it.data->type == use && !name.contains("XTEST")) found = uint8_t(it.data->deviceid);
    }
    std::free(r);
    return found;
}

// `phases`: 1 press, 2 release, 3 both.
bool post(uint16_t use, uint8_t pressType, uint8_t detail, int phases = 3) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool ok = false;
    if (!xcb_connection_has_error(c)) {
        const auto* ext = xcb_get_extension_data(c, &xcb_input_id);
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (ext && ext->present)
            if (auto id = device(c, use)) {
                // Extension events are numbered from a base the server assigns. With a base of 66,
                // a button press (3) is 69 and its release 70.
                const uint8_t base = ext->first_event;
                if (phases & 1) xcb_test_fake_input(c, uint8_t(base + pressType), detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, *id);
                if (phases & 2)
                    xcb_test_fake_input(c, uint8_t(base + pressType + 1), detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, *id);
                // Waiting for any reply makes sure the server has handled the events before the
                // connection closes.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                ok = true;
            }
    }
    xcb_disconnect(c);
    return ok;
}

}  // namespace

bool userButton(int button) {
    return post(XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER, XCB_INPUT_DEVICE_BUTTON_PRESS, uint8_t(button));
}

bool userButton(int button, bool down) {
    return post(XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER, XCB_INPUT_DEVICE_BUTTON_PRESS, uint8_t(button), down ? 1 : 2);
}

bool userKey(uint8_t keycode) { return post(XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD, XCB_INPUT_DEVICE_KEY_PRESS, keycode); }

}  // namespace scrolltest
