#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <vector>

#include "record/pixel_convert.h"

namespace {

struct Yuv {
    int y, u, v;
};

// A 4 × 2 BGRA picture whose left 2 × 2 block is `left` and right block `right`.
std::vector<Yuv> convert(QColor left, QColor right) {
    std::vector<uint8_t> bgra(4 * 2 * 4);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) {
            const QColor c = x < 2 ? left : right;
            uint8_t* p = &bgra[(row * 4 + x) * 4];
            p[0] = uint8_t(c.blue()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.red()), p[3] = 255;
        }
    std::vector<uint8_t> y(8), u(2), v(2);
    record::bgraToI420(bgra.data(), 16, 4, 2, {y.data(), u.data(), v.data(), 4, 2, 2});
    return {{y[0], u[0], v[0]}, {y[3], u[1], v[1]}};
}

TEST(PixelConvertTest, LimitedRangeBt709) {
    struct Case {
        QColor rgb;
        Yuv yuv;  // reference values of the BT.709 matrix at 8 bits
    };
    const Case cases[] = {
        {QColor(255, 255, 255), {235, 128, 128}}, {QColor(0, 0, 0), {16, 128, 128}},
        {QColor(255, 0, 0), {63, 102, 240}},      {QColor(0, 255, 0), {173, 42, 26}},
        {QColor(0, 0, 255), {32, 240, 118}},      {QColor(128, 128, 128), {126, 128, 128}},
    };
    for (const auto& c : cases) {
        const Yuv got = convert(c.rgb, QColor(0, 0, 0))[0];
        EXPECT_NEAR(got.y, c.yuv.y, 1) << c.rgb.name().toStdString();
        EXPECT_NEAR(got.u, c.yuv.u, 1) << c.rgb.name().toStdString();
        EXPECT_NEAR(got.v, c.yuv.v, 1) << c.rgb.name().toStdString();
    }
}

TEST(PixelConvertTest, ChromaBelongsToItsOwnTwoByTwoBlock) {
    const auto px = convert(QColor(255, 0, 0), QColor(0, 0, 255));
    EXPECT_NEAR(px[0].v, 240, 1);
    EXPECT_NEAR(px[1].u, 240, 1);
    EXPECT_NEAR(px[1].y, 32, 1);
}

// Rows of a screen frame often carry padding past 4 × width (QImage aligns
// lines, grabs come in the server's own pitch), and encoder planes are wider
// than the picture: each row must be read and written at its own stride.
TEST(PixelConvertTest, WideStridesGiveTheSamePlanesAndLeaveThePaddingAlone) {
    constexpr int w = 6, h = 4;
    std::vector<uint8_t> packed(4 * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &packed[(y * w + x) * 4];
            p[0] = uint8_t(40 * x), p[1] = uint8_t(60 * y), p[2] = uint8_t(255 - 30 * x - 20 * y), p[3] = 255;
        }
    std::vector<uint8_t> y0(w * h), u0(w * h / 4), v0(w * h / 4);
    record::bgraToI420(packed.data(), 4 * w, w, h, {y0.data(), u0.data(), v0.data(), w, w / 2, w / 2});

    constexpr int inStride = 4 * w + 20, yStride = w + 10, cStride = w / 2 + 7;
    constexpr uint8_t kPad = 0xa5;
    std::vector<uint8_t> wide(inStride * h, 0x3c);  // padding of another colour
    for (int y = 0; y < h; ++y) std::copy_n(&packed[4 * w * y], 4 * w, &wide[inStride * y]);
    std::vector<uint8_t> y1(yStride * h, kPad), u1(cStride * h / 2, kPad), v1(cStride * h / 2, kPad);
    record::bgraToI420(wide.data(), inStride, w, h, {y1.data(), u1.data(), v1.data(), yStride, cStride, cStride});

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < yStride; ++x)
            EXPECT_EQ(y1[y * yStride + x], x < w ? y0[y * w + x] : kPad) << "luma " << x << "," << y;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < cStride; ++x) {
            EXPECT_EQ(u1[y * cStride + x], x < w / 2 ? u0[y * w / 2 + x] : kPad) << "u " << x << "," << y;
            EXPECT_EQ(v1[y * cStride + x], x < w / 2 ? v0[y * w / 2 + x] : kPad) << "v " << x << "," << y;
        }
}

}  // namespace
