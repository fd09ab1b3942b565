// Where a region and a listed window land on two-screen desktops: regions
// are handed to the grab y down from their screen's top-left; a window's
// root pixels become global points in the X11 backend, the one list both
// the window server and the capture service hand out.
#include <gtest/gtest.h>

#include "capture/picking/fake_window_server.h"
#include "capture/region.h"
#include "capture/win_info.h"
#include "platform/x11/screens_qt.h"
#include "support/screen_layouts.h"

namespace {

using testsupport::ScreenLayout;

struct LayoutCase {
    ScreenLayout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout.name; }

std::vector<LayoutCase> cases() {
    std::vector<LayoutCase> out;
    for (const ScreenLayout& l : testsupport::screenLayouts()) out.push_back({l});
    return out;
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
    const ScreenLayout& l = GetParam().layout;
    // The screens as the X11 backend sees them: each with its own pixels.
    std::vector<platform::Screen> screens = l.screens();
    screens[0].pixelGeometry = l.primaryDesktop.toRect();
    screens[1].pixelGeometry = l.secondPixels;
    const double s = l.secondScale;
    const QRect root(l.secondPixels.x() + int(10 * s), l.secondPixels.y() + int(20 * s), int(400 * s), int(300 * s));
    const QRectF frame = platform::x11::pixelsToGlobal(screens, root);
    EXPECT_EQ(frame, expectedFrame());
    EXPECT_TRUE(l.second.contains(frame));

    // The pickers take the window server's frames as they are.
    platform::WindowDescription d;
    d.number = 9;
    d.layer = 0;
    d.ownerPID = 1;
    d.alpha = 1;
    d.bounds = frame;
    windows->list = {d};
    const auto wins = capture::onScreenWindows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].frame, expectedFrame());
}

TEST_P(CaptureOnLayouts, ARegionIsGrabbedInPointsFromItsScreensTopLeft) {
    const capture::Region r(screens->screens()[1], expectedFrame());
    EXPECT_EQ(r.sourceRect(), QRectF(10, 20, 400, 300));
    EXPECT_EQ(r.scale(), GetParam().layout.secondScale);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CaptureOnLayouts, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.layout.name; });

}  // namespace
