// Where a region and a listed window land on two-screen desktops: regions
// are handed to the grab y down from their screen's top-left, window bounds
// come y down from the primary's top-left.
#include <gtest/gtest.h>

#include "capture/picking/fake_window_server.h"
#include "capture/region.h"
#include "capture/win_info.h"
#include "support/screen_layouts.h"

namespace {

using testsupport::ScreenLayout;

struct LayoutCase {
    ScreenLayout layout;
    QRectF bounds;  // a 400 × 300 window 10 in and 20 down on the second screen, as the window server lists it
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout.name; }

std::vector<LayoutCase> cases() {
    const auto l = testsupport::screenLayouts();
    return {{l[0], {-1270, 20, 400, 300}},
            {l[1], {10, -1420, 400, 300}},
            {l[2], {330, 1100, 400, 300}},
            {l[3], {1930, 20, 400, 300}}};
}

class CaptureOnLayouts : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = GetParam().layout.screens();
        platform::setScreenService(screens);
        windows = std::make_shared<FakeWindowServer>();
        platform::setWindowServer(windows);
    }
    // The window's frame in global points: 10 in and 20 down from the second screen's top-left.
    QRectF expectedFrame() const {
        const QRectF s = GetParam().layout.second;
        return {s.x() + 10, s.y() + s.height() - 20 - 300, 400, 300};
    }
    std::shared_ptr<platform::fake::FakeScreens> screens;
    std::shared_ptr<FakeWindowServer> windows;
};

TEST_P(CaptureOnLayouts, AListedWindowLandsOnTheSecondScreen) {
    platform::WindowDescription d;
    d.number = 9;
    d.layer = 0;
    d.ownerPID = 1;
    d.alpha = 1;
    d.bounds = GetParam().bounds;
    windows->list = {d};
    const auto wins = capture::onScreenWindows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].frame, expectedFrame());
    EXPECT_TRUE(GetParam().layout.second.contains(wins[0].frame));
}

TEST_P(CaptureOnLayouts, ARegionIsGrabbedInPointsFromItsScreensTopLeft) {
    const capture::Region r(screens->screens()[1], expectedFrame());
    EXPECT_EQ(r.sourceRect(), QRectF(10, 20, 400, 300));
    EXPECT_EQ(r.scale(), GetParam().layout.secondScale);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CaptureOnLayouts, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.layout.name; });

}  // namespace
