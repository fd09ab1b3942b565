// Global points (y up from the primary's bottom-left) and the desktop's
// y-down coordinates, on the fake screens laid out as X11 lays them out.
#include <gtest/gtest.h>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "support/screen_layouts.h"

namespace {

using testsupport::ScreenLayout;

class GeometryOnLayouts : public ::testing::TestWithParam<ScreenLayout> {
protected:
    void SetUp() override {
        screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = GetParam().screens();
    }
    std::shared_ptr<platform::fake::FakeScreens> screens;
};

TEST_P(GeometryOnLayouts, ScreensLieOnTheDesktopAndInPixelsWhereXPutsThem) {
    const ScreenLayout& l = GetParam();
    const QRectF primary = screens->primaryDesktopRect();
    EXPECT_EQ(primary, l.primaryDesktop);
    const auto all = screens->screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(platform::toDesktop(all[0].frame, primary), l.primaryDesktop);
    EXPECT_EQ(platform::toDesktop(all[1].frame, primary), l.secondDesktop);
    EXPECT_EQ(all[0].pixelGeometry, l.primaryDesktop.toRect());
    EXPECT_EQ(all[1].pixelGeometry, l.secondPixels);
    EXPECT_EQ(screens->mainScreen(), all[0]);
}

TEST_P(GeometryOnLayouts, CornersMapBothWays) {
    const ScreenLayout& l = GetParam();
    const QRectF primary = screens->primaryDesktopRect();
    // The second screen's top-left pixel corner is its frame's top-left corner.
    EXPECT_EQ(platform::toGlobal(l.secondDesktop.topLeft(), primary), platform::topLeftOf(l.second));
    EXPECT_EQ(platform::toGlobal(l.primaryDesktop.topLeft(), primary), QPointF(0, l.primary.height()));
    EXPECT_EQ(platform::toGlobal(l.primaryDesktop.bottomLeft(), primary), QPointF(0, 0));
    for (const QPointF p : {QPointF(0, 0), QPointF(-1280.5, 56.25), QPointF(1919, 2519), QPointF(330, -1000)}) {
        EXPECT_EQ(platform::toGlobal(platform::toDesktop(p, primary), primary), p);
        EXPECT_EQ(platform::fromTopDown(platform::toTopDown(p, l.second), l.second), p);
    }
}

TEST_P(GeometryOnLayouts, ARectInsideTheSecondScreenIsYDownFromItsTopLeft) {
    const ScreenLayout& l = GetParam();
    // 10 points in from the left, 20 down from the top, 300 × 200.
    const QRectF global(l.second.x() + 10, l.second.y() + l.second.height() - 20 - 200, 300, 200);
    EXPECT_EQ(platform::toTopDown(global, l.second), QRectF(10, 20, 300, 200));
    EXPECT_EQ(platform::fromTopDown(QRectF(10, 20, 300, 200), l.second), global);
    // On the desktop the same rect sits as far in from the screen's desktop corner.
    EXPECT_EQ(platform::toDesktop(global, screens->primaryDesktopRect()),
              QRectF(l.secondDesktop.topLeft() + QPointF(10, 20), QSizeF(300, 200)));
}

TEST_P(GeometryOnLayouts, EveryEdgePixelOfAScreenIsOnThatScreenAlone) {
    platform::setScreenService(screens);
    const QRectF primary = screens->primaryDesktopRect();
    for (const platform::Screen& s : screens->screens()) {
        const QRectF d = platform::toDesktop(s.frame, primary);
        // The pixels' top-left corners: first and last column and row.
        for (const QPointF px : {d.topLeft(), QPointF(d.right() - 1, d.top()), QPointF(d.left(), d.bottom() - 1),
                                 QPointF(d.right() - 1, d.bottom() - 1)}) {
            const QPointF g = platform::toGlobal(px, primary);
            EXPECT_EQ(platform::screenAt(g).frame, s.frame) << px.x() << "," << px.y();
            int holders = 0;
            for (const platform::Screen& t : screens->screens()) holders += platform::screenHolds(t.frame, g);
            EXPECT_EQ(holders, 1) << px.x() << "," << px.y();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeometryOnLayouts, ::testing::ValuesIn(testsupport::screenLayouts()),
                         testsupport::layoutName);

}  // namespace
