#include <gtest/gtest.h>

#include "scroll/stitch_cases.h"
#include "scroll/stitcher.h"
#include "scroll/synthetic_page.h"

using namespace scroll;
using K = StepResult::Kind;

// Every stitching case on its synthetic page: the results frame by frame
// and, where every join was right, the composed picture pixel for pixel.
class StitchingCase : public ::testing::TestWithParam<StitchCase> {};

TEST_P(StitchingCase, GivesTheExpectedResultsAndPicture) {
    const CaseOutcome out = runCase(GetParam());
    EXPECT_TRUE(out.passed) << "expected: " << out.expectedText << "\nactual:   " << out.actualText;
}

INSTANTIATE_TEST_SUITE_P(Pages, StitchingCase, ::testing::ValuesIn(stitchCases()),
                         [](const auto& info) { return info.param.name; });

namespace {

const PageDesign plainPage;

}  // namespace

TEST(Stitcher, FirstFrameAloneComposesToItselfAndIsTheWholeHead) {
    const SyntheticPage page(plainPage);
    Stitcher s(160'000'000, false);
    EXPECT_FALSE(s.compose());
    EXPECT_FALSE(s.head());
    EXPECT_EQ(s.height(), 0);
    const QImage first = page.frame(0);
    EXPECT_EQ(s.add(first), StepResult::first());
    EXPECT_EQ(s.compose()->cacheKey(), first.cacheKey());  // the picture itself, unconverted
    EXPECT_EQ(s.head()->cacheKey(), first.cacheKey());
    EXPECT_EQ(s.height(), 600);
    EXPECT_FALSE(s.lastStrip());
}

TEST(Stitcher, AfterAJoinHeadStopsAtTheFooterAndTheStripIsTheRowsAboveIt) {
    const SyntheticPage page(plainPage);
    Stitcher s(160'000'000, false);
    s.add(page.frame(0));
    const QImage second = page.frame(90);
    ASSERT_EQ(s.add(second), StepResult::added(90));
    ASSERT_EQ(s.bottom(), 40);
    EXPECT_TRUE(samePixels(*s.head(), page.frame(0).copy(0, 0, 480, 560)));
    EXPECT_TRUE(samePixels(*s.lastStrip(), second.copy(0, 470, 480, 90)));
    EXPECT_EQ(s.lastStrip()->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(s.height(), 690);
}

TEST(Stitcher, UnusableFramesAreLostAndLeaveTheStitcherAsItWas) {
    const SyntheticPage page(plainPage);
    Stitcher s(160'000'000, false);
    EXPECT_EQ(s.add(QImage(15, 600, QImage::Format_RGB32)), StepResult::lost());  // no first frame from it
    s.add(page.frame(0));
    EXPECT_EQ(s.add(page.frame(100).copy(0, 0, 480, 599)), StepResult::lost());
    EXPECT_EQ(s.add(page.frame(100).copy(0, 0, 479, 600)), StepResult::lost());
    EXPECT_EQ(s.add(QImage()), StepResult::lost());
    EXPECT_EQ(s.add(page.frame(0)), StepResult::still());
    EXPECT_EQ(s.add(page.frame(100)), StepResult::added(100));
}

TEST(Stitcher, OnceFullEveryFrameIsFull) {
    const SyntheticPage page(plainPage);
    Stitcher s(480 * 700, false);
    s.add(page.frame(0));
    EXPECT_EQ(s.add(page.frame(100)), StepResult::added(100));  // exactly at the limit
    EXPECT_EQ(s.add(page.frame(101)), StepResult::full());
    EXPECT_TRUE(s.isFull());
    EXPECT_EQ(s.add(page.frame(100)), StepResult::full());  // even one that would be still
    EXPECT_EQ(s.compose()->height(), 700);
}

TEST(StitcherDiff, IgnoresAnEvenBrightnessChangeAndCellsNotListed) {
    Frame::Signature a{}, b{};
    for (int c = 0; c < 32; ++c) {
        a[c] = float(c * 3 % 17) * 10.f;
        b[c] = a[c] + 25.f;  // the same row, highlighted
    }
    const std::vector<int> all = [] { std::vector<int> v; for (int c = 0; c < 32; ++c) v.push_back(c); return v; }();
    EXPECT_EQ(Stitcher::diff(a, b, all), 0.f);
    b[31] += 64.f;
    EXPECT_FLOAT_EQ(Stitcher::diff(a, b, {0, 1, 2, 3}), 0.f);
    // 64 off in one of 32 cells: that cell 62 above the shifted mean, the others 2 below.
    EXPECT_NEAR(Stitcher::diff(a, b, all), (62.f + 31 * 2.f) / 32.f, 1e-4);
}

TEST(StitcherFindShift, MeasuresForwardOnlyAndNeedsEnoughBody) {
    const SyntheticPage page(plainPage);
    const auto a = Frame::make(page.frame(300), false), b = Frame::make(page.frame(420), false);
    EXPECT_EQ(Stitcher::findShift(*b, *a, 56, 40), 120);
    EXPECT_EQ(Stitcher::findShift(*a, *b, 56, 40), std::nullopt);  // that way it moved backwards
    EXPECT_EQ(Stitcher::findShift(*a, *b, 300, 284), std::nullopt);  // a body of 16 rows
    // Measured over the textured header and footer as well, the shift is lost in them.
    EXPECT_EQ(Stitcher::findShift(*b, *a, 0, 0), std::nullopt);
    PageDesign bare;
    bare.header = bare.footer = 0;
    const SyntheticPage open(bare);
    EXPECT_EQ(Stitcher::findShift(*Frame::make(open.frame(420), false), *Frame::make(open.frame(300), false), 0, 0), 120);
}

TEST(StitcherBand, AScrollBarIsLeftOutOnceTwoJoinsShowedIt) {
    PageDesign design;
    design.scrollBar = true;
    const SyntheticPage page(design);
    Stitcher s(160'000'000, false);
    s.add(page.frame(0));
    ASSERT_EQ(s.add(page.frame(100)), StepResult::added(100));
    EXPECT_EQ(s.bands().right, 0);
    EXPECT_EQ(s.compose()->width(), 480);  // one join is not enough to tell
    ASSERT_EQ(s.add(page.frame(230)), StepResult::added(130));
    EXPECT_EQ(s.bands().right, SyntheticPage::barWidth);
    EXPECT_EQ(s.bands().left, 0);
    EXPECT_EQ(s.compose()->size(), QSize(480 - SyntheticPage::barWidth, 830));
    EXPECT_EQ(s.lastStrip()->width(), 480);  // strips and head keep the view's width
    EXPECT_EQ(s.head()->width(), 480);
}

TEST(StitcherBand, AFixedPanelAtTheBarEdgeIsNoScrollBar) {
    // A sidebar 60 pixels wide where a bar would be: wider than any bar, and
    // nothing in it moves against the page.
    PageDesign design;
    design.sidebar = 60;
    const SyntheticPage page(design);
    Stitcher s(160'000'000, true);
    for (int offset : {0, 70, 200, 390, 600}) s.add(page.frame(offset));
    EXPECT_EQ(s.bands().left, 0);
    EXPECT_EQ(s.bands().right, 0);
    EXPECT_TRUE(samePixels(*s.compose(), page.expected(std::vector<int>{0, 70, 200, 390, 600})));
}
