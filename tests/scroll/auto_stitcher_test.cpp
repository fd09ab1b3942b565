/*
 * Feeds AutoStitcher frames of a synthetic page at known offsets and checks the axis it settles
 * on, the length it reaches and the images it hands out. Sideways pages are stitched turned by a
 * quarter, so their head and strips come out with the view's height as their width, while
 * compose() turns the result back. The axis is either forced before the first frame or found from
 * the frames themselves.
 */
#include <gtest/gtest.h>

#include <QColorSpace>

#include "scroll/auto_stitcher.h"
#include "scroll/eight_bit.h"
#include "scroll/stitch_cases.h"
#include "scroll/synthetic_page.h"

using namespace scroll;

TEST(AutoStitcher, TheFirstForcedAxisStays) {
    AutoStitcher a;
    EXPECT_EQ(a.axis(), std::nullopt);
    a.force(ScrollAxis::horizontal);
    a.force(ScrollAxis::vertical);
    EXPECT_EQ(a.axis(), ScrollAxis::horizontal);
}

TEST(AutoStitcher, QuarterTurnsMoveTheEdgesAsDrawn) {
    // 3 wide, 2 high; a clockwise turn brings the left edge to the top and
    // the bottom edge to the left.
    QImage img(3, 2, QImage::Format_RGB32);
    img.setColorSpace(QColorSpace::AdobeRgb);
    // The six pixels get six different colours, so a mirrored or wrongly turned result cannot
    // match by chance.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) img.setPixel(x, y, qRgb(x * 80, y * 200, 7));
    const auto cw = AutoStitcher::rotate90(img, true);
    const auto ccw = AutoStitcher::rotate90(img, false);
    ASSERT_TRUE(cw && ccw);
    EXPECT_EQ(cw->size(), QSize(2, 3));
    EXPECT_EQ(cw->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(cw->colorSpace(), eightBitSpace(img));
    EXPECT_EQ(cw->pixel(0, 0), img.pixel(0, 1));  // bottom-left to top-left
    EXPECT_EQ(cw->pixel(1, 0), img.pixel(0, 0));
    // Clockwise, pixel (x, y) lands on (1 - y, x), so the top right (2, 0) goes to the bottom
    // right (1, 2).
    EXPECT_EQ(cw->pixel(1, 2), img.pixel(2, 0));
    EXPECT_EQ(ccw->pixel(0, 0), img.pixel(2, 0));  // top-right to top-left
    EXPECT_TRUE(samePixels(*AutoStitcher::rotate90(*cw, false), img));
    EXPECT_FALSE(AutoStitcher::rotate90(QImage(), true));
}

TEST(AutoStitcher, HorizontalStitcherGetsHalfTheLimit) {
    // A view 600 × 480 turned is 480 wide: with m = 1,000,000 the sideways
    // stitcher stops at 500,000 pixels, the upright one at 1,000,000.
    struct Case { bool sideways; int64_t limit; } cases[] = {{false, 1'000'000}, {true, 500'000}};
    for (const auto& c : cases) {
        PageDesign design;
        design.sideways = c.sideways;
        const SyntheticPage page(design);
        AutoStitcher a(1'000'000);
        a.force(c.sideways ? ScrollAxis::horizontal : ScrollAxis::vertical);
        int offset = 0;
        // The bound on the offset only keeps the loop from running on if the stitcher never fills
        // up, so the assertion after it must confirm which of the two ended it.
        StepResult r = a.add(page.frame(0));
        while (!r.is(StepResult::Kind::full) && offset < 3000) r = a.add(page.frame(offset += 100));
        ASSERT_TRUE(a.isFull()) << c.sideways;
        EXPECT_LE(a.length() * 480, c.limit);
        // One more step of 100 would have broken the limit. Sideways that means stopping at 1000:
        // 1000 × 480 is 480,000, while 1100 × 480 is 528,000.
        EXPECT_GT((a.length() + 100) * 480, c.limit);
        const auto composed = a.compose();
        EXPECT_EQ(composed->size(), c.sideways ? QSize(int(a.length()), 480) : QSize(480, int(a.length())));
    }
}

TEST(AutoStitcher, UndecidedHeadAndStripOfASidewaysPageLieTurned) {
    PageDesign design;
    design.sideways = true;
    const SyntheticPage page(design);
    AutoStitcher a;
    // No axis is forced here; the stitcher has to find it from six frames that move 30 pixels at a
    // time. The length is then the view's 600 plus the final offset of 150.
    for (int o = 0; o <= 150; o += 30) a.add(page.frame(o));
    ASSERT_EQ(a.axis(), ScrollAxis::horizontal);
    EXPECT_EQ(a.head()->size(), QSize(480, 600 - 40));
    EXPECT_EQ(a.lastStrip()->size(), QSize(480, 30));
    EXPECT_EQ(a.length(), 750);
}
