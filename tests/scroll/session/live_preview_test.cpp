/*
 * Feeds plain-coloured frames and strips to the live preview and checks how it shrinks, joins,
 * trims and shows them. Each test builds a preview from a screen, a flag for sideways pages and a
 * scale. The first frame goes in through reset(), later strips through add(), which also takes a
 * head that replaces the first frame. Both return the picture to show, or nothing, and show() puts
 * such a picture on the panel.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/geometry.h"
#include "scroll/auto_stitcher.h"
#include "scroll/ui/live_preview.h"

using scroll::LivePreview;

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Installs a fake screen and workspace before each test, so the preview's size and place don't
// depend on the machine.
struct LivePreviewTest : ::testing::Test {
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    void SetUp() override {
        screens->list = {platform::fake::makeScreen({0, 0, 1440, 900}, 2, 1)};
        platform::setScreenService(screens);
        platform::setWorkspace(std::make_shared<platform::fake::FakeWorkspace>());
    }
    const platform::Screen& screen() const { return screens->list.front(); }
};

}  // namespace

TEST_F(LivePreviewTest, OnATwoXScreenPicturesAre300PixelsWideAndShownAt150By240Points) {
    LivePreview live(screen(), false, 2);
    EXPECT_EQ(live.width(), 300);
    EXPECT_EQ(live.maxLength(), 480);
    auto first = live.reset(solid(2400, 1600, Qt::blue));
    ASSERT_TRUE(first);
    // 2400 pixels shrink to 300, an eighth, so 1600 rows become 200.
    EXPECT_EQ(first->size(), QSize(300, 200));
    std::optional<QImage> last;
    // Each strip adds 400 / 8 = 50 rows. Twenty of them bring 1000, well past the limit, so the
    // picture must stop at 480.
    for (int i = 0; i < 20; ++i) last = live.add(std::nullopt, solid(2400, 400, Qt::red));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), QSize(300, 480));

    live.show(*last);
    QWidget* panel = live.panel();
    ASSERT_TRUE(panel);
    // 20 points from the lower-left corner of the usable area, growing upwards.
    const QRectF v = screen().visibleFrame;
    // Global coordinates grow upwards, so v.y() is the lower edge of the usable area. The widget's
    // geometry is in desktop coordinates, hence the conversion.
    const QRectF desktop = platform::toDesktop(QRectF(v.x() + 20, v.y() + 20, 150, 240), screens->primaryDesktopRect());
    EXPECT_EQ(panel->geometry(), desktop.toRect());
    // Clicks pass through the panel to what lies below, and showing it leaves the focus where it
    // was.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    live.close();
    EXPECT_EQ(live.panel(), nullptr);
}

TEST_F(LivePreviewTest, ThinStripsCarryTheirFractionsWithoutDrift) {
    LivePreview live(screen(), false, 1);
    auto first = live.reset(solid(1200, 800, Qt::blue));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(150, 100));

    // 3 rows of a 1,200-pixel-wide frame are 0.375 preview rows.
    live.add(std::nullopt, solid(1200, 3, Qt::red));
    // No whole row is due yet: the fractions add up to 0.375, then 0.75. The third strip brings
    // 1.125, which gives one row and carries 0.125 on.
    EXPECT_EQ(live.pieces().size(), 1u);
    live.add(std::nullopt, solid(1200, 3, Qt::red));
    EXPECT_EQ(live.pieces().size(), 1u);
    live.add(std::nullopt, solid(1200, 3, Qt::red));
    ASSERT_EQ(live.pieces().size(), 2u);
    EXPECT_EQ(live.pieces().back().height(), 1);
    EXPECT_DOUBLE_EQ(live.carry(), 0.125);
    // 96 rows in all come to 12 preview rows exactly.
    for (int i = 3; i < 32; ++i) live.add(std::nullopt, solid(1200, 3, Qt::red));
    int rows = 0;
    for (const auto& p : live.pieces()) rows += p.height();
    EXPECT_EQ(rows, 100 + 12);
}

TEST_F(LivePreviewTest, TheHeadReplacesTheFirstFrameOnceAndOldPiecesAreDropped) {
    LivePreview live(screen(), false, 1);
    live.reset(solid(600, 600, Qt::blue));  // 150 rows
    // The head: the first frame without its footer.
    auto withHead = live.add(solid(600, 500, Qt::green), solid(600, 40, Qt::red));
    ASSERT_TRUE(withHead);
    ASSERT_EQ(live.pieces().size(), 2u);
    EXPECT_EQ(live.pieces()[0].height(), 125);
    EXPECT_EQ(live.pieces()[0].pixelColor(10, 10), QColor(Qt::green));
    // Given again, the head changes nothing.
    live.add(solid(600, 500, Qt::yellow), solid(600, 40, Qt::red));
    EXPECT_EQ(live.pieces()[0].pixelColor(10, 10), QColor(Qt::green));

    // Long after: 240 points high, the newest rows at the bottom, the head gone,
    // and no more kept than twice that.
    std::optional<QImage> out;
    // Sixty strips of 10 rows make 600, more than the 480 that may stay. Odd strips are red, so
    // the last is red and the one above it, rows 220 to 229, magenta.
    for (int i = 0; i < 60; ++i) out = live.add(std::nullopt, solid(600, 40, i % 2 ? Qt::red : Qt::magenta));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(150, 240));
    EXPECT_EQ(out->pixelColor(5, 239), QColor(Qt::red));   // strip 59, the newest
    EXPECT_EQ(out->pixelColor(5, 229), QColor(Qt::magenta));
    int kept = 0;
    for (const auto& p : live.pieces()) {
        kept += p.height();
        EXPECT_NE(p.pixelColor(5, 0), QColor(Qt::green));
    }
    // Pieces are 10 rows high and go whole, so what is kept may exceed 480 by less than one strip.
    EXPECT_GE(kept, 480);
    EXPECT_LT(kept, 480 + 10);
}

TEST_F(LivePreviewTest, ASidewaysPageIs150PointsHighAndGrowsToTheRight) {
    LivePreview live(screen(), true, 1);
    // As captured: 400 wide, 600 high, its right half orange.
    QImage frame = solid(400, 600, Qt::blue);
    for (int y = 0; y < 600; ++y)
        for (int x = 200; x < 400; ++x) frame.setPixelColor(x, y, QColor(255, 128, 0));
    auto first = live.reset(frame);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(100, 150));  // 400 × 150 / 600 columns
    // Preview column 90 comes from about column 360 of the frame, in the orange half. A picture
    // turned or mirrored by mistake would fail one of these two checks.
    EXPECT_EQ(first->pixelColor(90, 75), QColor(255, 128, 0));
    EXPECT_EQ(first->pixelColor(10, 75), QColor(Qt::blue));

    std::optional<QImage> out;
    for (int i = 0; i < 30; ++i) {
        // Strips come turned clockwise, as the stitcher holds them.
        const QImage strip = *scroll::AutoStitcher::rotate90(solid(40, 600, i == 29 ? Qt::red : Qt::gray), true);
        out = live.add(std::nullopt, strip);
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(240, 150));
    EXPECT_EQ(out->pixelColor(239, 75), QColor(Qt::red));  // newest columns at the right
    EXPECT_EQ(out->pixelColor(200, 75), QColor(Qt::gray));
}

TEST_F(LivePreviewTest, APictureTooThinForOneRowShowsNothing) {
    LivePreview live(screen(), false, 1);
    // One row shrinks to 150 / 2000 = 0.075 of a row, and the second strip brings the sum only to
    // 0.15.
    EXPECT_EQ(live.reset(solid(2000, 1, Qt::blue)), std::nullopt);
    EXPECT_EQ(live.add(std::nullopt, solid(2000, 1, Qt::blue)), std::nullopt);
    EXPECT_EQ(live.panel(), nullptr);
}

// Thin dark strokes on white, as small text is, every fourth column: shrunk
// eight times over, every preview pixel is the strokes' share of grey, not
// a stroke hit or missed by a sample.
TEST_F(LivePreviewTest, SmallTextShrinksToItsAverageGreyAndNotToStripes) {
    struct Case { const char* name; bool horizontal; int w, h; } cases[] = {
        {"down the page", false, 1200, 800},
        {"sideways", true, 800, 1200},
    };
    for (const auto& c : cases) {
        LivePreview live(screen(), c.horizontal, 1);
        QImage strokes = solid(c.w, c.h, Qt::white);
        // The strokes run along the scroll direction, so both cases shrink the same pattern across
        // 1200 pixels.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if ((c.horizontal ? y : x) % 4 == 1) strokes.setPixelColor(x, y, Qt::black);
        auto first = live.reset(strokes);
        ASSERT_TRUE(first) << c.name;
        int lo = 255, hi = 0;
        for (int y = 0; y < first->height(); ++y)
            for (int x = 0; x < first->width(); ++x) {
                lo = std::min(lo, qGray(first->pixel(x, y)));
                hi = std::max(hi, qGray(first->pixel(x, y)));
            }
        // One pixel in four is black, so the average is 255 × 3 / 4, about 191. Picking single
        // pixels would push the darkest towards 0 or the lightest towards 255.
        EXPECT_NEAR(lo, 191, 6) << c.name;
        EXPECT_NEAR(hi, 191, 6) << c.name;
    }
}

TEST_F(LivePreviewTest, ShowsToolTipsThoughItNeverTakesTheFocus) {
    LivePreview live(screen(), false, 1);
    live.show(*live.reset(solid(600, 600, Qt::blue)));
    ASSERT_TRUE(live.panel());
    // Qt shows tooltips only in active windows unless this attribute is set, and a panel that
    // refuses the focus doesn't become active.
    EXPECT_TRUE(live.panel()->testAttribute(Qt::WA_AlwaysShowToolTips));
    live.close();
}
