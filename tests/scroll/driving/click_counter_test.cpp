/*
 * Checks how ClickCounter turns pixel amounts into whole wheel clicks, carrying the remainder
 * between calls, and how it bounds the pixels per click.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/wheel_input.h"

using platform::ClickCounter;

TEST(ClickCounter, PixelsBecomeWholeClicksAndTheRemainderWaitsForTheNextAmount) {
    ClickCounter c(60);
    // The turn at -10 discards the 10 saved, so -50 completes 60 and gives one click back; later
    // -10 and -125 make -135, two clicks with 15 over.
    struct Step { double pixels; int clicks; int64_t total; } steps[] = {
        {30, 0, 0}, {30, 1, 1}, {59, 0, 1}, {1, 1, 2}, {250, 4, 6},  // 10 left over
        {-10, 0, 6},   // turning back drops what was saved for the other way
        {-50, -1, 5}, {-10, 0, 5}, {-125, -2, 3},  // 15 left over
    };
    for (const auto& s : steps) {
        EXPECT_EQ(c.add(s.pixels), s.clicks) << s.pixels;
        EXPECT_EQ(c.total(), s.total) << s.pixels;
    }
    // NaN yields no click and leaves the total alone.
    EXPECT_EQ(c.add(std::nan("")), 0);
    EXPECT_EQ(c.total(), 3);
}

TEST(ClickCounter, AFigureIsKeptWithinReason) {
    ClickCounter c;
    EXPECT_EQ(c.pixelsPerClick(), ClickCounter::defaultPixelsPerClick);
    c.setPixelsPerClick(0);
    EXPECT_EQ(c.pixelsPerClick(), 1);
    c.setPixelsPerClick(std::nan(""));
    EXPECT_EQ(c.pixelsPerClick(), 1);
    c.setPixelsPerClick(1e9);
    EXPECT_EQ(c.pixelsPerClick(), 4000);
}
