/*
 * Checks the blur through measurable properties of its output, not stored pictures: flat colour
 * stays flat, a thin line spreads by the requested amount, and a shadow lands on the offset side.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pixels.h"
#include "platform/blur.h"

using pixels::at;

TEST(GaussianBlur, KeepsAUniformPictureUniformUpToItsEdges) {
    for (double sigma : {2.0, 20.0}) {  // direct, and on a reduced copy
        const QImage out = platform::blur::gaussian(pixels::filled(90, 60, QColor(200, 40, 90)), sigma);
        ASSERT_EQ(out.size(), QSize(90, 60));
        for (QPoint p : {QPoint(0, 0), QPoint(89, 59), QPoint(45, 30)})
            EXPECT_TRUE(pixels::sameColor(at(out, p.x(), p.y()), QColor(200, 40, 90), 1)) << sigma;
    }
}

TEST(GaussianBlur, SpreadsALineWithTheGivenSigma) {
    for (double sigma : {3.0, 12.0}) {
        QImage img = pixels::filled(201, 8, Qt::black);
        for (int y = 0; y < 8; ++y) img.setPixel(100, y, qRgb(255, 255, 255));
        // The line runs the full height, so row 4 shows only the horizontal spread. With 100
        // pixels on each side, over eight sigmas at 12, the tails are not cut off.
        const QImage out = platform::blur::gaussian(img, sigma);
        double sum = 0, var = 0;
        for (int x = 0; x < 201; ++x) {
            const double v = at(out, x, 4).red();
            sum += v;
            var += v * (x - 100) * (x - 100);
        }
        // The root of the brightness-weighted mean squared distance from column 100 is the
        // standard deviation. The slack, 0.95 at sigma 3, leaves room for 8-bit rounding.
        EXPECT_NEAR(std::sqrt(var / sum), sigma, 0.15 * sigma + 0.5) << sigma;
        EXPECT_LT(at(out, 100, 4).red(), 255 * 0.6 / sigma);  // the peak went down like a Gaussian's
    }
}

TEST(Shadow, FallsBelowTheShapeThatCastsIt) {
    QImage img = pixels::filled(120, 120, Qt::white);
    {
        QPainter p(&img);
        const QRectF square(30, 30, 60, 60);
        platform::blur::paintShadow(
            p, square, [&](QPainter& sp) { sp.fillRect(square, Qt::black); },
            platform::blur::Shadow{QPointF(0, 10), 12, QColor(0, 0, 0, 200)});
    }
    EXPECT_LT(at(img, 60, 95).red(), 200);         // under the square's bottom edge
    // Moved down by 10, the shadow's square spans y 40 to 100: y 95 lies inside it, while y 25 is
    // 15 above its top.
    EXPECT_GT(at(img, 60, 25).red(), at(img, 60, 95).red() + 60);
    EXPECT_EQ(at(img, 5, 5), QColor(Qt::white));  // beyond its reach
}
