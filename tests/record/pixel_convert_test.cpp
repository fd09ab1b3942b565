#include <gtest/gtest.h>

#include <QColor>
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

}  // namespace
