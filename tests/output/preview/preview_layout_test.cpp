/*
 * Checks how a preview's panel is sized around a picture and which part of the picture its
 * thumbnail shows. The layout comes from the picture's size alone; thumbnailPicture then takes the
 * picture together with that layout.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "output/preview_panel.h"

namespace {

struct LayoutCase {
    const char* name;
    QSize picture;
    double thumbHeight;
    double panelHeight;
    bool proportional;
    std::optional<int> topRows;
};

class PreviewLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The thumbnail is 220 wide: 1440 × 900 gives 220 × 900 / 1440 = 137.5, and the panel adds 46 on
// one side and 10 on the other, 193.5 in all.
TEST_P(PreviewLayoutTest, ThumbnailAndPanelFollowThePicturesShape) {
    const LayoutCase& c = GetParam();
    const output::PreviewLayout l = output::previewLayout(c.picture);
    EXPECT_DOUBLE_EQ(l.thumbHeight, c.thumbHeight);
    EXPECT_EQ(l.panelSize, QSizeF(240, c.panelHeight));
    EXPECT_EQ(l.thumbnail, QRectF(10, 46, 220, c.thumbHeight));
    EXPECT_EQ(l.buttonRow, QRectF(10, 8, 220, 32));
    EXPECT_EQ(l.proportional, c.proportional);
    EXPECT_EQ(l.topRows, c.topRows);
}

// Heights stay within 40 to 280. The 200 × 5000 picture would need 5500, so only 280 × 200 / 220,
// rounded down to 254, of its rows are kept.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PreviewLayoutTest,
    ::testing::Values(LayoutCase{"screen", {1440, 900}, 137.5, 193.5, false, std::nullopt},
                      LayoutCase{"scrollCapture", {200, 5000}, 280, 336, false, 254},
                      LayoutCase{"wideStrip", {3000, 100}, 40, 96, true, std::nullopt},
                      // Exactly at the limits: neither cropped nor fitted.
                      LayoutCase{"tallestUncropped", {220, 280}, 280, 336, false, std::nullopt},
                      LayoutCase{"lowestStretched", {220, 40}, 40, 96, false, std::nullopt},
                      LayoutCase{"empty", {0, 0}, 40, 96, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewThumbnail, TallPictureShowsItsTopRowsAtFullWidth) {
    // Top half red, bottom half blue: the kept rows must come from the top.
    QImage tall(200, 5000, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    QPainter(&tall).fillRect(0, 0, 200, 2500, Qt::red);
    const QImage top = output::thumbnailPicture(tall, output::previewLayout(tall.size()));
    EXPECT_EQ(top.size(), QSize(200, 254));
    // The last kept row. A cut from the middle would end near row 2626, in the blue half.
    EXPECT_EQ(top.pixelColor(100, 253), QColor(Qt::red));
}

TEST(PreviewThumbnail, OtherPicturesAreShownWhole) {
    QImage wide(3000, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    EXPECT_EQ(output::thumbnailPicture(wide, output::previewLayout(wide.size())).size(), QSize(3000, 100));
}

}  // namespace
