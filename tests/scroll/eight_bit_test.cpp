/*
 * Captures of different pixel depths are turned into 8-bit premultiplied rows, and the colours are
 * followed on the way. eightBitSpace picks the colour space the rows should end up in, copyRows
 * cuts a band of rows into a new picture in that space, and drawRows writes a band into a canvas
 * the caller already has. The tests share one gradient picture whose pixels depend on their
 * position, so a band taken from the wrong row or column shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>

#include "scroll/eight_bit.h"

using scroll::copyRows;
using scroll::eightBitSpace;

namespace {

// The channels stay in range at the default size: red ends at 19 × 10 = 190 and green at 29 × 8 =
// 232. Setting the space last only labels the picture; the pixel values stay as written.
QImage picture(QImage::Format f, std::optional<QColorSpace> space, int w = 20, int h = 30) {
    QImage img(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x, y, QColor(x * 10, y * 8, 100));
    if (space) img.setColorSpace(*space);
    return img;
}

QColorSpace named(QColorSpace cs, const char* name) {
    cs.setDescription(name);
    return cs;
}

const QColorSpace srgb(QColorSpace::SRgb), p3(QColorSpace::DisplayP3), adobe(QColorSpace::AdobeRgb);
// Has the primaries of p3 but a linear curve, so it is a different space from p3 and still has to
// lead to it.
const QColorSpace linearP3 = named(QColorSpace(QColorSpace::Primaries::DciP3D65, QColorSpace::TransferFunction::Linear),
                                   "Linear P3");

}  // namespace

TEST(EightBitSpace, EightBitCapturesKeepTheirSpaceDeeperOnesBecomeP3OrSrgb) {
    // Depth decides first: Adobe is kept at 8 bits and gives way to sRGB at 16. A missing space
    // comes out as sRGB at either depth.
    struct Case { const char* what; QImage::Format format; std::optional<QColorSpace> own; QColorSpace expected; } cases[] = {
        {"8-bit sRGB", QImage::Format_RGB32, srgb, srgb},
        {"8-bit P3", QImage::Format_ARGB32_Premultiplied, p3, p3},
        {"8-bit Adobe", QImage::Format_RGBA8888, adobe, adobe},
        {"8-bit without a space", QImage::Format_RGB32, std::nullopt, srgb},
        {"grey", QImage::Format_Grayscale8, std::nullopt, srgb},
        {"16-bit Adobe", QImage::Format_RGBA64, adobe, srgb},
        {"16-bit P3", QImage::Format_RGBA64, p3, p3},
        {"half-float P3", QImage::Format_RGBA16FPx4, p3, p3},
        {"half-float linear P3", QImage::Format_RGBA16FPx4_Premultiplied, linearP3, p3},
        {"half-float linear sRGB", QImage::Format_RGBA16FPx4, QColorSpace(QColorSpace::SRgbLinear), srgb},
        {"float without a space", QImage::Format_RGBA32FPx4, std::nullopt, srgb},
    };
    for (const auto& c : cases) EXPECT_EQ(eightBitSpace(picture(c.format, c.own)), c.expected) << c.what;
}

TEST(CopyRows, NothingForEmptyOrOutsideBands) {
    const QImage img = picture(QImage::Format_RGB32, srgb);
    // The picture has 30 rows. 25 + 6 = 31 runs one row over and is refused whole, not cut short,
    // while 25 + 5 = 30 below just fits.
    for (auto [from, count] : {std::pair{0, 0}, {5, -1}, {-1, 3}, {25, 6}, {30, 1}})
        EXPECT_FALSE(copyRows(img, from, count)) << from << "+" << count;
    EXPECT_TRUE(copyRows(img, 25, 5));
}

TEST(CopyRows, GivesTheRowsAsEightBitPremultipliedInTheCapturesSpace) {
    const QImage img = picture(QImage::Format_RGB32, adobe);
    const auto rows = copyRows(img, 10, 4);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(rows->size(), QSize(20, 4));
    EXPECT_EQ(rows->colorSpace(), adobe);
    // Exact equality can be asked for because the source is 8-bit and opaque and keeps its space,
    // so neither premultiplying nor a colour conversion rounds anything.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(rows->pixel(x, y), img.pixel(x, y + 10));
}

TEST(CopyRows, DeepCapturesAreMatchedIntoEightBitP3OrSrgb) {
    struct Case { QColorSpace own; QColorSpace expected; } cases[] = {{linearP3, p3}, {QColorSpace(QColorSpace::SRgbLinear), srgb}};
    for (const auto& c : cases) {
        const QImage deep = picture(QImage::Format_RGBA16FPx4, c.own);
        const auto rows = copyRows(deep, 0, 8);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(rows->colorSpace(), c.expected);
        // Colours are converted, not merely relabelled: a linear mid grey is lighter once encoded.
        const QColor before = deep.pixelColor(5, 5), after = rows->pixelColor(5, 5);
        // Green at (5, 5) is 5 × 8 = 40, about 0.157 of full scale, which the encoded curve lifts
        // to roughly 110. With the label changed alone it would stay at 40.
        EXPECT_GT(after.green(), before.green() + 10);
    }
}

TEST(DrawRows, ANarrowerCanvasTakesTheColumnsFromTheGivenOne) {
    // The joined picture without a scroll bar's band: the same columns on
    // the quick path (8-bit bytes) and on the converting one (deep pictures).
    struct Case { const char* what; QImage::Format format; QColorSpace own; } cases[] = {
        {"8-bit", QImage::Format_RGB32, srgb},
        {"16-bit", QImage::Format_RGBA64, srgb},
    };
    for (const auto& c : cases) {
        const QImage img = picture(c.format, c.own);
        const auto whole = copyRows(img, 0, 30);
        ASSERT_TRUE(whole) << c.what;
        // The canvas is 14 wide and the picture 20, so 6 is the last start that fits (columns 6 to
        // 19); 7 would need column 20 and is refused below.
        for (int x0 : {0, 6}) {
            QImage canvas(14, 5, QImage::Format_RGBA8888_Premultiplied);
            // A new QImage holds undefined pixels, so the check that row 0 is untouched needs
            // this.
            canvas.fill(0);
            ASSERT_TRUE(scroll::drawRows(img, 10, 3, eightBitSpace(img), canvas, 1, x0)) << c.what;
            for (int x = 0; x < 14; ++x) {
                EXPECT_EQ(canvas.pixel(x, 0), 0u) << c.what;  // rows outside are left alone
                // Picture rows 10 to 12 land on canvas rows 1 to 3, hence y + 9.
                for (int y = 1; y < 4; ++y) ASSERT_EQ(canvas.pixel(x, y), whole->pixel(x + x0, y + 9)) << c.what << x0;
            }
        }
        QImage canvas(14, 5, QImage::Format_RGBA8888_Premultiplied);
        EXPECT_FALSE(scroll::drawRows(img, 0, 3, eightBitSpace(img), canvas, 0, 7)) << "columns beyond the picture";
    }
}
