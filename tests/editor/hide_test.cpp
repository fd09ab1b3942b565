/*
 * Exercises hiding parts of a picture by mosaic or blur, from the sizing rules up to the cache. A
 * mark's size gives a block, its rectangle is snapped to whole pixels and clipped, and the reduced
 * or blurred picture is made from that area. Flattening is checked on final pixels, while drawing
 * is checked through the entry it leaves in the cache under a text key. The cache tests pass in
 * makers that count their calls, so a hit shows as an unchanged count.
 */
#include <gtest/gtest.h>

#include "editor/annotate.h"
#include "editor/hide.h"
#include "editor/hide_cache.h"
#include "pixels.h"

using pixels::at;

TEST(HideBlock, IsTheTableTimesUnitTruncated) {
    struct Case { Shape shape; int size; double unit; int block; };
    // 12 × 1.3 is 15.6 and must give 15, where rounding would give 16. The last case shows that a
    // shape that hides nothing still gets a block, the same 12 as a mosaic of that size.
    for (const Case& c : {Case{shape::Mosaic{}, 1, 2, 16}, Case{shape::Blur{}, 2, 1.5, 21}, Case{shape::Mosaic{}, 0, 1, 5},
                          Case{shape::Blur{}, 0, 1, 6}, Case{shape::Mosaic{}, 2, 1.3, 15}, Case{shape::Box{}, 2, 1, 12}})
        EXPECT_EQ(Annotate::hideBlock(Mark{c.shape, 0, c.size}, c.unit), c.block) << c.size << " × " << c.unit;
}

TEST(HideRect, NormalisesGrowsToWholePixelsAndClips) {
    const QSize size(100, 80);
    // The right edge 40.5 grows to 41 and the bottom 60.2 to 61, while the left and top go down to
    // 10 and 20, hence 31 × 41. No partly covered pixel stays visible.
    EXPECT_EQ(Annotate::hideRect(QRectF(10.5, 20.2, 30, 40), size), QRectF(10, 20, 31, 41));
    EXPECT_EQ(Annotate::hideRect(QRectF(40, 60, -30, -40), size), QRectF(10, 20, 30, 40));
    // The area spans x -10 to 40 and y 70 to 120, so clipping to 100 × 80 leaves 40 × 10.
    EXPECT_EQ(Annotate::hideRect(QRectF(-10, 70, 50, 50), size), QRectF(0, 70, 40, 10));
    EXPECT_TRUE(Annotate::hideRect(QRectF(120, 10, 20, 20), size).isEmpty());
}

TEST(Pixelate, ShrinksToOnePixelPerBlock) {
    const QImage img = pixels::checkers(100, 100);
    // 41 / 8 and 20 / 8 are cut down to 5 and 2. A side shorter than a block, such as 3 / 8, is
    // raised to 1 so that the result is never an empty image.
    const auto small = Annotate::pixelate(img, QRectF(10, 10, 41, 20), 8);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(5, 2));
    // Averages: half black, half white.
    EXPECT_NEAR(at(*small, 2, 1).red(), 128, 12);
    const auto tiny = Annotate::pixelate(img, QRectF(10, 10, 3, 3), 8);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size(), QSize(1, 1));
    EXPECT_EQ(Annotate::pixelate(img, QRectF(10, 10, 3, 3), 0)->size(), QSize(3, 3));  // block clamped to 1
}

TEST(HidePictures, AreNoneOutsideThePicture) {
    const QImage img = pixels::checkers(50, 50);
    // One area lies to the right of the picture, one ends before its top left corner, and one is
    // inside but has no width. Each must give no value instead of an empty image.
    for (const QRectF& r : {QRectF(60, 10, 20, 20), QRectF(-30, -30, 20, 20), QRectF(10, 10, 0, 20)}) {
        EXPECT_FALSE(Annotate::pixelate(img, r, 8));
        EXPECT_FALSE(Annotate::blurred(img, r, 9));
    }
}

TEST(HidePictures, BlurHasTheAreasSizeAndDoesNotFadeAtItsEdges) {
    const QImage red = pixels::filled(200, 200, QColor(220, 30, 30));
    // Only x 150 to 200 of the area lies in the picture, so the result is 50 wide, not 80. Its
    // corners must keep the full colour, which fails if pixels past the border count as
    // transparent or black.
    const auto b = Annotate::blurred(red, QRectF(150, 150, 80, 30), 9);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), QSize(50, 30));
    for (QPoint p : {QPoint(0, 0), QPoint(49, 29), QPoint(25, 15)})
        EXPECT_TRUE(pixels::sameColor(at(*b, p.x(), p.y()), QColor(220, 30, 30), 2)) << p.x() << "," << p.y();
}

TEST(HiddenAreas, MakeAFinePatternUniformAndLeaveTheRestAlone) {
    const QImage base = pixels::checkers(200, 200);
    const QRect area(40, 40, 80, 80);
    const double before = pixels::roughness(base, area);
    for (const Shape& s : {Shape{shape::Mosaic{QRectF(area)}}, Shape{shape::Blur{QRectF(area)}}}) {
        const auto out = Annotate::flatten(base, {Mark{s}}, 1);
        ASSERT_TRUE(out);
        // The comparison leaves out a 2-pixel rim, so only the inside of the area has to lose nine
        // tenths of its roughness.
        EXPECT_LT(pixels::roughness(*out, area.adjusted(2, 2, -2, -2)), before / 10) << s.index();
        EXPECT_EQ(at(*out, 20, 20), at(base, 20, 20));
        EXPECT_EQ(at(*out, 150, 150), at(base, 150, 150));
    }
}

TEST(HiddenAreas, ATinyMosaicBecomesOneColour) {
    QImage base = pixels::checkers(20, 20);
    // The odd red pixel sits in the middle of the area and would stand out if the mosaic copied
    // pixels through. At 3 × 3 the area is smaller than one block, so a single average fills it.
    base.setPixel(6, 6, qRgb(255, 0, 0));
    const auto out = Annotate::flatten(base, {Mark{shape::Mosaic{QRectF(5, 5, 3, 3)}}}, 1);
    ASSERT_TRUE(out);
    for (int y = 5; y < 8; ++y)
        for (int x = 5; x < 8; ++x) EXPECT_EQ(at(*out, x, y), at(*out, 5, 5)) << x << "," << y;
    EXPECT_EQ(at(*out, 4, 4), at(base, 4, 4));
}

TEST(HideKey, WritesShortestDecimalsWithAFractionalDigit) {
    // The key holds a letter for the kind, the rectangle and then the block. Whole numbers keep
    // ".0" and small ones avoid exponents; other tests look entries up by this exact text, so a
    // change of format turns their hits into misses.
    EXPECT_EQ(Annotate::hideKey(false, QRectF(10, 20, 30, 40), 8), "m(10.0, 20.0, 30.0, 40.0)8");
    EXPECT_EQ(Annotate::hideKey(true, QRectF(0, 0.5, 1024, 1e-3), 14), "b(0.0, 0.5, 1024.0, 0.001)14");
}

namespace {
// The maker keeps a reference to the counter, so the counter must outlive it. The pixels are left
// unset, since callers look only at size, identity and byte count; each pixel takes 4 bytes.
std::function<std::optional<QImage>()> counting(int& calls, int w, int h) {
    return [&calls, w, h]() -> std::optional<QImage> {
        ++calls;
        return QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    };
}
}  // namespace

TEST(HideCache, DrawUsesTheAreasKeyInTheCurrentGeneration) {
    HideCache cache;
    const QImage base = pixels::checkers(100, 100);
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&target);
        // The area snaps to x 10 to 40 before the key is built, so the lookup uses 10.0 and 30.0,
        // not 10.4 and 29.6. The stored picture is 30 / 8 by 40 / 8, cut down to 3 × 5, which
        // tells it apart from the 1 × 1 maker below.
        Annotate::draw({Mark{shape::Mosaic{QRectF(10.4, 20, 29.6, 40)}}}, base, 1, p, &cache, std::nullopt);
    }
    int calls = 0;
    const auto hit = cache.get("m(10.0, 20.0, 30.0, 40.0)8", counting(calls, 1, 1));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->size(), QSize(3, 5));
}

TEST(HideCache, HitsWithoutMakingUntilReset) {
    HideCache cache;
    int calls = 0;
    const auto first = cache.get("k", counting(calls, 10, 10));
    const auto second = cache.get("k", counting(calls, 10, 10));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(calls, 1);
    // Equal cache keys mean that both results share the same image data, not just equal pixels.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    EXPECT_EQ(cache.byteCount(), 400);
    cache.reset();
    EXPECT_EQ(cache.byteCount(), 0);
    EXPECT_EQ(cache.generation(), 1);
    cache.get("k", counting(calls, 10, 10));
    EXPECT_EQ(calls, 2);
}

TEST(HideCache, AFailedMakeStoresNothing) {
    HideCache cache;
    int calls = 0;
    cache.get("a", counting(calls, 4, 4));
    auto none = [&]() -> std::optional<QImage> {
        ++calls;
        return std::nullopt;
    };
    EXPECT_FALSE(cache.get("b", none));
    EXPECT_EQ(cache.byteCount(), 64);
    EXPECT_FALSE(cache.get("b", none));
    EXPECT_EQ(calls, 3);  // asked again: nothing was stored
}

TEST(HideCache, StaysWithinItsByteBound) {
    HideCache cache;
    int calls = 0;
    for (int i = 0; i < 40; ++i) {
        // Each image takes 16,000,000 bytes and each key is new, so every call makes one. The
        // total must stay within the limit after each insertion, yet never reach 0: the newest
        // image is kept.
        cache.get(QString::number(i), counting(calls, 2000, 2000));
        EXPECT_GT(cache.byteCount(), 0);
        EXPECT_LE(cache.byteCount(), HideCache::limit);
    }
    EXPECT_EQ(calls, 40);
}

TEST(HideCache, EmptiesItselfPastTwoHundredEntries) {
    HideCache cache;
    int calls = 0;
    for (int i = 0; i <= 201; ++i) cache.get(QString::number(i), counting(calls, 1, 1));
    // The 202nd entry found 201 stored and started over.
    EXPECT_EQ(cache.byteCount(), 4);
    // "0" went when the cache started over, so it is made again. "201", the entry that caused
    // this, must still be there and leaves the count alone.
    cache.get("0", counting(calls, 1, 1));
    EXPECT_EQ(calls, 203);
    cache.get("201", counting(calls, 1, 1));
    EXPECT_EQ(calls, 203);
}
