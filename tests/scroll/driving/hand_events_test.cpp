/*
 * Hand-made raw events go through isHand together with the set of XTest device ids, and each row's
 * verdict is compared with the expected one, the row's name telling which one failed.
 */
#include <gtest/gtest.h>

#include "platform/x11/hand_events.h"

using platform::x11::RawInput;
using K = RawInput::Kind;

TEST(HandEvents, ClicksKeysAndWheelsOfTheUserCountButNotXTestMotionOrOtherButtons) {
    // The last two numbers of a row settle whose event it is. Button 5 counts from 6, 6 but not
    // from 4, 4, because 4 is in this set. Where the two differ, as in 2, 6, the event is a copy,
    // and counting it would count one click twice.
    const std::set<uint16_t> xtest{4, 5};
    struct Case { const char* name; RawInput in; bool hand; } cases[] = {
        {"left button", {K::button, 1, 6, 6}, true},
        {"right button", {K::button, 3, 6, 6}, true},
        {"middle button", {K::button, 2, 6, 6}, false},
        {"wheel down", {K::button, 5, 6, 6}, true},
        {"wheel right", {K::button, 7, 6, 6}, true},
        {"side button", {K::button, 8, 6, 6}, false},
        {"key", {K::key, 50, 7, 7}, true},
        {"our own wheel click through XTest", {K::button, 5, 4, 4}, false},
        {"a key posted through XTest", {K::key, 9, 5, 5}, false},
        {"the master's copy of a click", {K::button, 1, 2, 6}, false},
        {"pointer motion", {K::motion, 0, 6, 6, false}, false},
        {"smooth scrolling on a touchpad", {K::motion, 0, 9, 9, true}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::x11::isHand(c.in, xtest), c.hand) << c.name;
}

TEST(HandEvents, ModifiersAloneAndEscapeAreNotTheHand) {
    const std::set<uint16_t> xtest{4, 5};
    // Key 50 counts in the test above, where no such set is passed, and is refused here, so this
    // third argument alone makes the difference.
    const std::set<uint32_t> quiet{9, 37, 50, 64};  // Escape, Ctrl, Shift, Alt
    struct Case { const char* name; RawInput in; bool hand; } cases[] = {
        {"shift", {K::key, 50, 7, 7}, false},
        {"ctrl", {K::key, 37, 7, 7}, false},
        {"escape", {K::key, 9, 7, 7}, false},
        {"a letter", {K::key, 38, 7, 7}, true},
        {"page down", {K::key, 117, 7, 7}, true},
        {"a click", {K::button, 1, 6, 6}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::x11::isHand(c.in, xtest, quiet), c.hand) << c.name;
}
