// The panel's look follows the compositing manager the platform reports.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/hud_panel.h"
#include "platform/fake/fake_services.h"

namespace {

std::shared_ptr<platform::fake::FakeCompositor> installCompositor(bool running) {
    auto c = std::make_shared<platform::fake::FakeCompositor>(running);
    platform::setCompositor(c);
    return c;
}

TEST(HudPanel, TranslucentOverACompositorAndShapedWithout) {
    auto compositor = installCompositor(true);
    kit::HudPanel over(Qt::Tool);
    over.resize(120, 40);
    over.show();
    EXPECT_TRUE(over.translucent());
    EXPECT_TRUE(over.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(over.mask().isEmpty());
    EXPECT_LT(over.fill().alpha(), 255);

    compositor->set(false);
    kit::HudPanel plain(Qt::Tool);
    plain.resize(120, 40);
    plain.show();  // a hidden widget gets its resize event when shown
    for (const kit::HudPanel* p : {&over, &plain}) {
        EXPECT_FALSE(p->translucent());
        EXPECT_EQ(p->fill().alpha(), 255);
        // Round corners cut by the shape: the corner pixel is outside, the centre inside.
        EXPECT_FALSE(p->mask().isEmpty());
        EXPECT_FALSE(p->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(p->mask().contains(QPoint(60, 20)));
    }
}

TEST(HudPanel, RegainsTranslucencyOnlyWhereItsWindowHasAlpha) {
    auto compositor = installCompositor(true);
    kit::HudPanel madeTranslucent(Qt::Tool);
    compositor->set(false);
    kit::HudPanel madeOpaque(Qt::Tool);
    madeTranslucent.resize(80, 30);
    madeOpaque.resize(80, 30);
    madeTranslucent.show();
    madeOpaque.show();

    compositor->set(true);
    EXPECT_TRUE(madeTranslucent.translucent());
    EXPECT_TRUE(madeTranslucent.mask().isEmpty());
    // Made without an alpha channel: stays opaque and shaped.
    EXPECT_FALSE(madeOpaque.translucent());
    EXPECT_FALSE(madeOpaque.mask().isEmpty());
}

TEST(HudPanel, OutlivesAReplacedCompositor) {
    auto first = installCompositor(true);
    kit::HudPanel panel(Qt::Tool);
    first.reset();
    auto second = installCompositor(true);
    second->set(false);  // the panel listened to the first one only
    EXPECT_TRUE(panel.translucent());
}

}  // namespace

namespace {

// The shape's corners step alike on all four sides, its straight edges run
// the whole length, and a corner's first row is cut by about the radius.
TEST(RoundedRegion, IsSymmetricAndFollowsTheCircle) {
    for (double radius : {0.0, 4.0, 10.0, 14.0, 30.0}) {
        const QSize size(240, 60);
        const QRegion region = kit::roundedRegion(size, radius);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const bool in = region.contains(QPoint(x, y));
                ASSERT_EQ(in, region.contains(QPoint(size.width() - 1 - x, y))) << radius << " " << x << "," << y;
                ASSERT_EQ(in, region.contains(QPoint(x, size.height() - 1 - y))) << radius << " " << x << "," << y;
                // Against the circle itself, pixel centre by pixel centre.
                const double r = std::min(radius, 30.0);
                const double cx = std::clamp(x + 0.5, r, size.width() - r), cy = std::clamp(y + 0.5, r, size.height() - r);
                const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (std::abs(dist - r) > 0.75) ASSERT_EQ(in, dist < r || r == 0) << radius << " " << x << "," << y;
            }
        EXPECT_TRUE(region.contains(QPoint(120, 0)));
        EXPECT_TRUE(region.contains(QPoint(0, 30)));
        EXPECT_EQ(region.contains(QPoint(0, 0)), radius == 0);
    }
    EXPECT_TRUE(kit::roundedRegion(QSize(0, 10), 5).isEmpty());
}

}  // namespace
