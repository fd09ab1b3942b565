#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>
#include <QRandomGenerator>

#include "platform/image.h"
#include "platform/png_writer.h"

using namespace platform::image;

namespace {

QImage noisy(int w, int h, QImage::Format format, bool translucent) {
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = translucent ? int(rng.bounded(256)) : 255;
            // Text-like runs and noise, so every filter type gets chosen somewhere.
            const int v = (x / 7 + y / 3) % 5 == 0 ? int(rng.bounded(256)) : (x * 3 + y) % 256;
            img.setPixel(x, y, qRgba(v, (v * 7) % 256, 255 - v, a));
        }
    return img.convertToFormat(format);
}

}  // namespace

TEST(PngWriter, RoundTripsEveryEightBitFormatExactly) {
    struct Case { QImage::Format format; bool translucent; };
    const Case cases[] = {
        {QImage::Format_RGB32, false},         {QImage::Format_ARGB32, true},
        {QImage::Format_ARGB32_Premultiplied, true}, {QImage::Format_RGBA8888, true},
        {QImage::Format_RGBA8888_Premultiplied, true}, {QImage::Format_RGBX8888, false},
        {QImage::Format_RGB888, false},
    };
    for (const Case& c : cases)
        for (int threads : {1, 3, 8}) {
            // 301 rows: stripes of unequal height, and more stripes than rows allow for some.
            const QImage img = noisy(97, 301, c.format, c.translucent);
            auto png = writeStripedPng(img, std::nullopt, {2, threads});
            ASSERT_TRUE(png) << c.format;
            const QImage back = QImage::fromData(*png);
            ASSERT_FALSE(back.isNull()) << c.format;
            // Compared premultiplied: straight values of faint pixels may round either way.
            EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      img.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << "format " << c.format << ", threads " << threads;
        }
}

// Screens of each kind the writer stores differently: grey text, a few flat
// colours (a palette, also with translucent ones), a terminal's runs over a
// photograph's noise (stripes filtered or not), photographs in colour and in
// grey (filtered, deflated as runs), in stripes of every count. Each
// decodes to exactly the pixels written.
TEST(PngWriter, EveryKindOfScreenDecodesToItsPixels) {
    struct Case { const char* name; QImage img; int colourType; };
    QImage grey(300, 257, QImage::Format_RGB32);
    grey.fill(Qt::white);
    {
        QPainter p(&grey);
        p.setPen(Qt::black);
        for (int y = 12; y < grey.height(); y += 14) p.drawText(4, y, "The quick brown fox jumps over the lazy dog 0123456789");
    }
    QImage flat(300, 200, QImage::Format_ARGB32);
    flat.fill(QColor(240, 240, 244));
    {
        QPainter p(&flat);
        p.fillRect(10, 10, 120, 30, QColor(30, 120, 220));
        p.fillRect(150, 60, 100, 100, QColor(220, 60, 40, 128));
        p.fillRect(0, 180, 300, 20, Qt::transparent);
    }
    QImage mixed = noisy(300, 260, QImage::Format_RGB32, false);
    {
        QPainter p(&mixed);
        p.fillRect(0, 0, 300, 130, QColor(20, 20, 20));
        p.setPen(QColor(0, 220, 90));
        for (int y = 12; y < 130; y += 13) p.drawText(2, y, "$ ls -l /usr/bin | head");
    }
    // Photographs: sensor grain over a smooth sky (where deflate's matches
    // pay) and over busy detail (where runs do), the rows filtered each
    // their own way, averaging among them.
    QImage photo(320, 400, QImage::Format_RGB32);
    {
        QRandomGenerator rng(5);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const int grain = int(rng.bounded(7)) - 3;
                const int detail = y < 200 ? 0 : int(rng.bounded(60));
                const int r = std::clamp(90 + x / 3 + y / 5 + grain + detail, 0, 255);
                photo.setPixel(x, y, qRgb(r, std::clamp(140 + y / 4 - x / 9 + grain, 0, 255), std::clamp(200 - y / 3 + grain, 0, 255)));
            }
    }
    // A black-and-white photograph: filtered a byte a pixel.
    QImage greyPhoto(320, 300, QImage::Format_RGB32);
    {
        QRandomGenerator rng(6);
        for (int y = 0; y < greyPhoto.height(); ++y)
            for (int x = 0; x < greyPhoto.width(); ++x) {
                const int v = std::clamp(60 + x / 3 + y / 4 + int(rng.bounded(9)) - 4 + (y > 150 ? int(rng.bounded(50)) : 0), 0, 255);
                greyPhoto.setPixel(x, y, qRgb(v, v, v));
            }
    }
    // A window over all but an edge of a photograph: unfiltered it looks
    // like text, yet the photograph's residues as runs are smaller.
    QImage edge(320, 300, QImage::Format_RGB32);
    {
        QRandomGenerator rng(8);
        for (int y = 0; y < edge.height(); ++y)
            for (int x = 0; x < edge.width(); ++x) {
                const int grain = int(rng.bounded(7)) - 3;
                edge.setPixel(x, y, qRgb(std::clamp(90 + x / 3 + y / 5 + grain + int(rng.bounded(10)), 0, 255),
                                         std::clamp(140 + y / 4 - x / 9 + grain, 0, 255), std::clamp(200 - y / 3 + grain, 0, 255)));
            }
        QPainter(&edge).fillRect(0, 0, 300, 300, QColor(246, 246, 248));
    }
    const Case cases[] = {{"grey text", grey, 0},          {"flat colours", flat, 3},
                          {"terminal over noise", mixed, 2}, {"photograph", photo, 2},
                          {"grey photograph", greyPhoto, 0}, {"window over a photograph", edge, 2}};
    for (const Case& c : cases)
        for (int threads : {1, 2, 5}) {
            auto png = writeStripedPng(c.img, std::nullopt, {6, threads});
            ASSERT_TRUE(png) << c.name;
            EXPECT_EQ(int(uchar(png->at(25))), c.colourType) << c.name;  // IHDR's colour type
            const QImage back = QImage::fromData(*png);
            ASSERT_FALSE(back.isNull()) << c.name << ", threads " << threads;
            EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      c.img.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << c.name << ", threads " << threads;
        }
}

TEST(PngWriter, SrgbPicturesSayItInOneByteAndReadBackAsSrgb) {
    QImage img = noisy(40, 30, QImage::Format_RGB32, false);
    img.setColorSpace(QColorSpace::SRgb);
    auto png = writeStripedPng(img, std::nullopt);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->contains("sRGB"));
    EXPECT_FALSE(png->contains("iCCP"));
    EXPECT_EQ(QImage::fromData(*png).colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(PngWriter, CarriesResolutionAndColourSpace) {
    QImage img = noisy(40, 30, QImage::Format_RGB32, false);
    img.setColorSpace(QColorSpace::DisplayP3);
    auto png = encodePng(img, 144);
    ASSERT_TRUE(png);
    const QImage back = QImage::fromData(*png);
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.5);
    EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 144, 0.5);
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(PngWriter, DeeperPicturesKeepTheirDepthThroughQtsWriter) {
    QImage img(8, 8, QImage::Format_RGBA64);
    img.fill(QColor::fromRgba64(1000, 20000, 65535, 65535));
    EXPECT_FALSE(writeStripedPng(img, std::nullopt));
    auto png = encodePng(img);
    ASSERT_TRUE(png);
    const QImage back = QImage::fromData(*png);
    EXPECT_EQ(colorInfo(back).bitsPerComponent, 16);
    EXPECT_EQ(back.pixelColor(3, 3).rgba64().red(), 1000);
}

TEST(PngWriter, NothingForAnEmptyPicture) { EXPECT_FALSE(encodePng(QImage())); }

TEST(ImageServices, CropKeepsOnlyWhatLiesInsideThePicture) {
    const QImage img = noisy(50, 40, QImage::Format_RGB32, false);
    EXPECT_EQ(crop(img, QRect(10, 5, 20, 10)), img.copy(10, 5, 20, 10));
    EXPECT_EQ(crop(img, QRect(40, 30, 30, 30)).size(), QSize(10, 10));
    EXPECT_TRUE(crop(img, QRect(60, 0, 5, 5)).isNull());
    // A rectangle of negative size holds nothing, even where its flipped twin lies inside.
    EXPECT_TRUE(crop(img, QRect(30, 20, -10, -10)).isNull());
    EXPECT_TRUE(crop(img, QRect(30, 20, 10, -1)).isNull());
}

TEST(ImageServices, QuarterTurnsMovePixelsExactly) {
    const QImage img = noisy(5, 3, QImage::Format_ARGB32, true);
    const QImage cw = rotate90(img, true);
    ASSERT_EQ(cw.size(), QSize(3, 5));
    // Clockwise: the left column becomes the top row, read bottom to top.
    EXPECT_EQ(cw.pixel(2, 0), img.pixel(0, 0));
    EXPECT_EQ(cw.pixel(0, 0), img.pixel(0, 2));
    EXPECT_EQ(rotate90(cw, false), img);
}

TEST(ImageServices, BlurClampsItsEdgesAndKeepsTheSize) {
    QImage flat(30, 20, QImage::Format_RGB32);
    flat.fill(QColor(200, 40, 90));
    const QImage b = gaussianBlur(flat, 4.0);
    ASSERT_EQ(b.size(), flat.size());
    // Clamped edges bring in no dark or transparent border.
    for (QPoint p : {QPoint(0, 0), QPoint(29, 19), QPoint(15, 0)}) EXPECT_EQ(b.pixelColor(p).rgb(), QColor(200, 40, 90).rgb());

    QImage stripes(40, 10, QImage::Format_RGB32);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage s = gaussianBlur(stripes, 3.0);
    EXPECT_NEAR(qRed(s.pixel(20, 5)), 128, 3);
}

namespace {

// The reference: every output pixel the exact mean of the source area it
// covers, summed in two dimensions at once in double precision.
QImage referenceReduction(const QImage& picture, QSize size) {
    const QImage src = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    const double sx = double(src.width()) / size.width(), sy = double(src.height()) / size.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int v = int(y * sy); v < std::min(src.height(), int(std::ceil((y + 1) * sy))); ++v)
                for (int u = int(x * sx); u < std::min(src.width(), int(std::ceil((x + 1) * sx))); ++u) {
                    const double cover = (std::min((x + 1) * sx, u + 1.0) - std::max(x * sx, double(u))) *
                                         (std::min((y + 1) * sy, v + 1.0) - std::max(y * sy, double(v)));
                    const uchar* p = src.constScanLine(v) + u * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += p[c] * cover;
                }
            uchar* o = out.scanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) o[c] = uchar(std::lround(acc[c] / (sx * sy)));
        }
    return out;
}

// Mean absolute difference per channel, and the largest one.
std::pair<double, int> difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < x.width() * 4; ++i) {
            const int d = std::abs(int(x.constScanLine(r)[i]) - int(y.constScanLine(r)[i]));
            sum += d;
            worst = std::max(worst, d);
        }
    return {sum / (x.width() * x.height() * 4.0), worst};
}

// A capture of small Japanese text: dark strokes on white at a 2× screen.
QImage smallText(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font;
    font.setFamilies({"Noto Sans CJK JP", "IPAGothic", "VL Gothic", "Sans"});
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    const QString lines[] = {"きるねショットで画面を撮ると、", "小さな文字もそのまま読めます。", "設定・保存先・ショートカット",
                             "0123456789 ABCDEFG abcdefg"};
    for (int i = 0; i < int(std::size(lines)); ++i) p.drawText(12, 36 + i * 34, lines[i]);
    return img;
}

QImage bilinear(const QImage& picture, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture);
    return out;
}

}  // namespace

// Shrinking a capture of small text by four for a thumbnail: the area
// average stays within a level of the exact reference, where one bilinear
// pass (what a painter's smooth transform does) strays by far more.
TEST(Reduce, SmallTextStaysCloseToTheReferenceReduction) {
    const QImage text = smallText({880, 160});
    for (QSize size : {QSize(220, 40), QSize(293, 53), QSize(176, 32)}) {
        const QImage ref = referenceReduction(text, size);
        const QImage ours = reduce(text, size);
        ASSERT_EQ(ours.size(), size);
        const auto [mean, worst] = difference(ours, ref);
        const auto [bilinearMean, bilinearWorst] = difference(bilinear(text, size), ref);
        EXPECT_LT(mean, 0.25) << size.width();
        EXPECT_LE(worst, 2) << size.width();
        EXPECT_GT(bilinearMean, 5 * std::max(mean, 0.5)) << size.width();
        EXPECT_GT(bilinearWorst, 60) << size.width();
    }
}

TEST(Reduce, KeepsTheColourOfTranslucentEdgesAndTheAverageOfEachArea) {
    // A 4×4 opaque red square in a transparent 8×8: halving gives red of
    // falling alpha, never a darker red.
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) img.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage half = reduce(img, {3, 3}).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const QRgb p = half.pixel(x, y);
            if (qAlpha(p) > 16) EXPECT_GE(qRed(p), 250) << x << "," << y;
            EXPECT_EQ(qGreen(p), 0);
        }
    EXPECT_EQ(qAlpha(half.pixel(1, 1)), 255);
    // A checkerboard averages to grey.
    QImage checks(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage grey = reduce(checks, {8, 8}).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(qRed(grey.pixel(x, y)), 128, 1);
    EXPECT_TRUE(reduce(checks, {0, 5}).isNull());
    EXPECT_TRUE(reduce(QImage(), {5, 5}).isNull());
}

TEST(Reduce, OnlyFactorsAboveTwoAreReducedForDisplay) {
    const QImage img(400, 100, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(forDisplay(img, {200, 50}).cacheKey(), img.cacheKey());
    EXPECT_EQ(forDisplay(img, {199, 50}).size(), QSize(199, 50));
    EXPECT_EQ(forDisplay(img, {400, 49}).size(), QSize(400, 49));
}
