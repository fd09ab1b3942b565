/*
 * Checks how a region turns a rectangle in y-up global points into one measured from its display's
 * top-left corner, and which display id it reports. The table feeds one parameterized test with
 * displays at, left of, above and below the origin. The last test installs a fake screen service,
 * because a region whose screen has no number takes its id from there.
 */
#include <gtest/gtest.h>

#include "capture/region.h"
#include "platform/fake/fake_services.h"

using platform::fake::makeScreen;

struct SourceRectCase {
    const char* name;
    QRectF screenFrame;
    QRectF rect;
    QRectF expected;
};

class RegionSourceRect : public ::testing::TestWithParam<SourceRectCase> {};

// The flip is the screen's top edge minus the rectangle's top edge: for leftPart y is 1024 - (24 +
// 100) = 900, and x is -1000 + 1280 = 280.
TEST_P(RegionSourceRect, IsRelativeToTheDisplaysTopLeft) {
    const auto& c = GetParam();
    const capture::Region r(makeScreen(c.screenFrame, 1.0, 7), c.rect);
    EXPECT_EQ(r.sourceRect(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RegionSourceRect,
    ::testing::Values(
        SourceRectCase{"primary", {0, 0, 1920, 1080}, {100, 80, 300, 200}, {100, 800, 300, 200}},
        // A secondary screen left of the primary: negative x in global points.
        SourceRectCase{"leftWhole", {-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, {0, 0, 1280, 1024}},
        SourceRectCase{"leftPart", {-1280, 0, 1280, 1024}, {-1000, 24, 100, 100}, {280, 900, 100, 100}},
        // Above the primary: its frame starts at y = 1080 in a y-up world.
        SourceRectCase{"aboveWhole", {0, 1080, 2560, 1440}, {0, 1080, 2560, 1440}, {0, 0, 2560, 1440}},
        SourceRectCase{"abovePart", {0, 1080, 2560, 1440}, {10, 2420, 50, 40}, {10, 60, 50, 40}},
        // Below the primary: its frame ends at y = 0.
        SourceRectCase{"belowPart", {320, -1024, 1280, 1024}, {330, -64, 100, 44}, {10, 20, 100, 44}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Region, DisplayIdFallsBackToTheMainDisplay) {
    auto screens = std::make_shared<platform::fake::FakeScreens>();
    screens->list = {makeScreen({0, 0, 800, 600}, 1.0, 42)};
    platform::setScreenService(screens);
    platform::Screen anonymous = makeScreen({800, 0, 800, 600}, 1.0, 5);
    // With the number gone, the id must come from the service's 42, not from 5.
    anonymous.number.reset();
    EXPECT_EQ(capture::Region(anonymous, {800, 0, 10, 10}).displayID(), 42u);
    EXPECT_EQ(capture::Region(makeScreen({800, 0, 800, 600}, 2.0, 5), {800, 0, 10, 10}).displayID(), 5u);
}
