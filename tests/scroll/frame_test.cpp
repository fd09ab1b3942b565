/*
 * A picture is reduced to a signature of 32 luminance cells for each row, plus one variation value
 * a row, and rows are compared through these alone. The tests build small pictures whose cells can
 * be worked out by hand and read them back through rows, rowVar and rowDiff. They cover the
 * smallest size accepted, the band left out for a scroll bar, the weights of the colours and the
 * independence from the pixel format.
 */
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>

#include "scroll/frame.h"

using scroll::Frame;

namespace {

QImage solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32) {
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

// `to` is not painted, so from = edge and to = edge + 1 colour a single column.
QImage withColumns(QImage img, int from, int to, QColor c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = from; x < to; ++x) img.setPixelColor(x, y, c);
    return img;
}

}  // namespace

TEST(Frame, PicturesBelowSixteenPixelsEitherWayGiveNoFrame) {
    struct Case { int w, h; bool made; } cases[] = {{15, 100, false}, {100, 15, false}, {16, 16, true}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Frame::make(solid(c.w, c.h, Qt::white), false).has_value(), c.made) << c.w << "x" << c.h;
    EXPECT_FALSE(Frame::make(QImage(), false));
}

TEST(Frame, ScrollBarBandIsLeftOutOnTheGivenSide) {
    // Black columns inside the excluded band leave every cell white; one more
    // column reaches the outermost cell.
    struct Case { int w; bool left; int excluded; } cases[] = {
        {639, false, 39}, {639, true, 39}, {640, false, 40}, {640, true, 40}, {1920, false, 40}, {480, true, 30}};
    // The widths fit a sixteenth of the picture, rounded down and held to 40: 639 gives 39, 480
    // gives 30, and 1920 gives 40 instead of 120.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << (c.left ? " left" : " right"));
        const int from = c.left ? 0 : c.w - c.excluded, to = c.left ? c.excluded : c.w;
        const auto inBand = Frame::make(withColumns(solid(c.w, 20, Qt::white), from, to, Qt::black), c.left);
        ASSERT_TRUE(inBand);
        for (float v : inBand->rows()[5]) EXPECT_EQ(v, 255.f);
        // The first column that counts: 639 wide with the bar on the right leaves out 600 to 638,
        // so column 599 is painted and falls into the last cell, 31.
        const int edge = c.left ? c.excluded : c.w - c.excluded - 1;
        const auto beyond = Frame::make(withColumns(solid(c.w, 20, Qt::white), edge, edge + 1, Qt::black), c.left);
        EXPECT_LT(beyond->rows()[5][c.left ? 0 : 31], 255.f);
        EXPECT_GT(beyond->rowVar()[5], 0.f);
    }
}

TEST(Frame, NarrowestPictureWidensEmptyCellsToOneColumn) {
    // 16 wide: w = 15, so cells 0–2 all read column 0.
    const auto f = Frame::make(withColumns(solid(16, 16, Qt::white), 0, 1, Qt::black), false);
    ASSERT_TRUE(f);
    // Cell c starts at c × 15 / 32 rounded down: cell 2 at 0, cell 3 at 1. Cell 0 would also end
    // at 0 and average nothing if it were not widened.
    for (int c = 0; c < 32; ++c) EXPECT_EQ(f->rows()[0][c], c <= 2 ? 0.f : 255.f) << c;
}

TEST(Frame, EvenRowsHaveEqualCellsOfWeightedLuminanceAndNoVariation) {
    // The weights are 0.3, 0.6 and 0.1 for red, green and blue: 10, 20, 30 gives 3 + 12 + 3 = 18.
    struct Case { QColor colour; float cell; } cases[] = {
        {Qt::white, 255.f}, {Qt::black, 0.f}, {QColor(255, 0, 0), 76.5f}, {QColor(0, 255, 0), 153.f},
        {QColor(0, 0, 255), 25.5f}, {QColor(10, 20, 30), 18.f}};
    for (const auto& c : cases) {
        const auto f = Frame::make(solid(100, 20, c.colour), false);
        ASSERT_TRUE(f);
        for (float v : f->rows()[7]) EXPECT_FLOAT_EQ(v, c.cell) << c.colour.name().toStdString();
        EXPECT_EQ(f->rowVar()[7], 0.f);
        EXPECT_EQ(f->rowDiff(7, *f, 7), 0.f);
    }
}

TEST(Frame, OnlyLuminanceCountsAndRowDiffIsTheMeanCellDifference) {
    // 3 × 20 = 60 = 60 × 1: different hues, equal luminance.
    const auto red = Frame::make(solid(64, 16, QColor(20, 0, 0)), false);
    const auto blue = Frame::make(solid(64, 16, QColor(0, 0, 60)), false);
    EXPECT_EQ(red->rows()[0], blue->rows()[0]);
    const auto white = Frame::make(solid(64, 16, Qt::white), false);
    const auto black = Frame::make(solid(64, 16, Qt::black), false);
    // Each of the 32 cells differs by 255, and the mean keeps it at 255 where a sum would give
    // 8160.
    EXPECT_FLOAT_EQ(white->rowDiff(3, *black, 9), 255.f);
    EXPECT_EQ(Frame::make(solid(64, 16, Qt::white), false)->rowDiff(0, *white, 15), 0.f);
}

TEST(Frame, SignatureIsTheSameWhateverThePixelFormat) {
    // The channels differ and weigh differently, so red and blue read in the wrong order would
    // change the cells. All pixels are opaque, which keeps the premultiplied formats equal too.
    QImage base(200, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) base.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * y) % 256, (255 - x) % 256));
    const auto ref = Frame::make(base, false);
    for (auto f : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888, QImage::Format_RGBX8888,
                   QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB888, QImage::Format_RGBA64}) {
        const auto other = Frame::make(base.convertToFormat(f), false);
        ASSERT_TRUE(other) << f;
        EXPECT_EQ(other->rows(), ref->rows()) << f;
        EXPECT_EQ(other->rowVar(), ref->rowVar()) << f;
    }
}

TEST(Frame, PremultipliedAlphaDarkensTheSignature) {
    // Half-transparent white is read premultiplied, as drawn into the buffer.
    const auto f = Frame::make(solid(32, 16, QColor(255, 255, 255, 128), QImage::Format_ARGB32), false);
    // 255 × 128 / 255 = 128 in each channel; read without premultiplying, the cell would be 255.
    EXPECT_FLOAT_EQ(f->rows()[0][0], 128.f);
}
