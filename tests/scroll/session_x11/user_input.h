#pragma once
// Input that comes from the display's own (non-XTest) devices, as the
// user's hand does: the X server's XTest request aimed at a device of the
// extension posts on that device, not on the XTest one.
#include <cstdint>

namespace scrolltest {

// False when the display has no such device.
bool userButton(int button);
// One half of a click, as a hand that holds the button a moment.
bool userButton(int button, bool down);
bool userKey(uint8_t keycode);

}  // namespace scrolltest
