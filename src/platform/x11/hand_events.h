#pragma once
// Which raw input events are the user's hand: a press of the left or right
// button, a key, or a wheel (the core wheel's buttons 4 to 7, or a device's
// smooth-scrolling valuators), from any device but the server's XTest ones.
// Pointer motion alone, the middle and the side buttons do not count, nor
// the `quietKeys`: modifiers pressed alone change nothing on the page, and
// Escape is the session's own key, taken through its grab, which must find
// automatic scrolling still running to stop it rather than cancel.
#include <cstdint>
#include <set>

namespace platform::x11 {

struct RawInput {
    enum class Kind { key, button, motion };
    Kind kind;
    uint32_t detail = 0;        // key code or button
    uint16_t device = 0;        // the device the copy is for (a master repeats a slave's)
    uint16_t source = 0;        // the physical device
    bool scrolls = false;       // motion: one of the source's scroll valuators changed
};

bool isHand(const RawInput& e, const std::set<uint16_t>& xtestDevices, const std::set<uint32_t>& quietKeys = {});

}  // namespace platform::x11
