/*
 * Draws marks and backdrops onto small synthetic pictures and judges the result by reading single
 * pixels, counting colours or comparing whole images. Marks go through flatten, which keeps the
 * picture's size, render, which adds the backdrop's margin, or drawScene, which paints into a
 * scaled view with an optional cache. Mark coordinates are picture pixels throughout, so with a
 * margin of 48 the picture's pixel (200, 300) is read at (248, 348). Probes lie clear of edges
 * where exact equality is asked for, and tolerances cover blended or resampled pixels.
 */
#include <gtest/gtest.h>

#include <thread>

#include "editor/annotate.h"
#include "editor/hide_cache.h"
#include "editor/hit_test.h"
#include "editor/palettes.h"
#include "pixels.h"
#include "platform/image.h"

using pixels::at;

namespace {

const QColor kGrey(200, 200, 200);

// Unwraps the optional result. A failure is recorded and a null image returned, so the calling
// test goes on and reports its own checks as well.
QImage flat(const QImage& base, std::vector<Mark> marks, double unit = 1) {
    auto out = Annotate::flatten(base, marks, unit);
    EXPECT_TRUE(out);
    return out ? *out : QImage();
}

// Accepts a range and not one exact colour, so a slightly blended pixel still passes. The grey
// background fails on green and blue, both 200.
bool reddish(QColor c) { return c.red() > 200 && c.green() < 110 && c.blue() < 110; }

}  // namespace

TEST(Marks, ArrowIsRedAtItsTipAndLeavesFarPixelsAlone) {
    const QImage base = pixels::filled(200, 200, kGrey);
    const QImage out = flat(base, {Mark{shape::Arrow{{20, 100}, {180, 100}}}});
    // Three pixels short of the tip at x = 180, where the head is still wide enough to cover the
    // pixel.
    EXPECT_TRUE(reddish(at(out, 177, 100)));
    EXPECT_TRUE(reddish(at(out, 60, 100)));  // shaft
    EXPECT_EQ(at(out, 5, 5), kGrey);
    EXPECT_EQ(at(out, 100, 150), kGrey);
}

TEST(Marks, ArrowWithinOnePixelOfItsTailDrawsNothing) {
    const QImage base = pixels::filled(100, 100, kGrey);
    // The tail and tip are 0.6 apart on both axes, a distance of about 0.85. Comparing all pixels
    // proves that not even a faint dot is left.
    EXPECT_TRUE(pixels::samePixels(flat(base, {Mark{shape::Arrow{{50, 50}, {50.6, 50.6}}}}), base));
}

TEST(Marks, OutlinedShapesChangeTheirOutlineButNotTheirInterior) {
    const QRectF r(50, 50, 100, 80);
    struct Case { const char* name; Shape shape; int color; QPoint onOutline; };
    // The box is probed on its left edge and the oval at the top of its curve. The upside-down box
    // has negative sizes and spans the same area, from (50, 50) to (150, 130). It is probed at x =
    // 149, just inside its right edge, so it must be normalised before drawing.
    for (const Case& c : {Case{"box", shape::Box{r}, 0, {50, 90}}, Case{"oval", shape::Oval{r}, 3, {100, 50}},
                          Case{"box stored upside down", shape::Box{QRectF(150, 130, -100, -80)}, 0, {149, 90}}}) {
        const QImage base = pixels::filled(200, 200, kGrey);
        const QImage out = flat(base, {Mark{c.shape, c.color}});
        const QColor edge = at(out, c.onOutline.x(), c.onOutline.y());
        const QColor want = markColors()[c.color].color;
        // The outline may be blended with the grey at its rim, hence the wide tolerance. The
        // interior and the far corner below must match exactly.
        EXPECT_TRUE(pixels::sameColor(edge, want, 40)) << c.name << " " << qPrintable(edge.name());
        EXPECT_EQ(at(out, 100, 90), kGrey) << c.name;
        EXPECT_EQ(at(out, 10, 10), kGrey) << c.name;
    }
    // The ellipse leaves the corners of its rectangle alone.
    EXPECT_EQ(at(flat(pixels::filled(200, 200, kGrey), {Mark{shape::Oval{r}, 3}}), 53, 53), kGrey);
}

TEST(Marks, FillCoversItsRectangle) {
    const QImage out = flat(pixels::filled(100, 100, kGrey), {Mark{shape::Fill{QRectF(20, 20, 40, 40)}, 4}});
    EXPECT_EQ(at(out, 40, 40).rgb(), markColors()[4].color.rgb());
    EXPECT_EQ(at(out, 70, 40), kGrey);
}

TEST(Marks, HighlighterMultipliesOnceEvenWhereItsStrokeOverlapsItself) {
    const QImage base = pixels::filled(200, 200, kGrey);
    // Out along the row and back over itself.
    const QImage out = flat(base, {Mark{shape::Marker{{{20, 100}, {180, 100}, {20, 100}}}, 2}});
    // The stroke passes this pixel twice. Multiplying with yellow takes much from blue and little
    // from red: blue must fall below 160 but not under 21, and red must stay above 160.
    const QColor c = at(out, 60, 100);
    EXPECT_GT(kGrey.blue() - c.blue(), 40);
    EXPECT_GE(c.blue(), 21);
    EXPECT_LT(kGrey.red() - c.red(), 40);
    const QImage single = flat(base, {Mark{shape::Marker{{{20, 100}, {180, 100}}}, 2}});
    // The same stroke drawn one way gives the reference. If each pass multiplied separately, blue
    // would be lower here than in the single stroke, so the stroke has to be applied as one shape.
    EXPECT_TRUE(pixels::sameColor(c, at(single, 60, 100), 2)) << qPrintable(c.name());
    EXPECT_EQ(at(out, 60, 130), kGrey);
}

TEST(Marks, SpotlightDarkensTheOutsideOnceAndLeavesSpotsUntouched) {
    const QImage base = pixels::filled(200, 200, kGrey);
    const QImage one = flat(base, {Mark{shape::Spot{QRectF(40, 40, 60, 60)}}});
    // The spots cover 40 to 100 and 70 to 130 on both axes, so they overlap between 70 and 100.
    const QImage two = flat(base, {Mark{shape::Spot{QRectF(40, 40, 60, 60)}}, Mark{shape::Spot{QRectF(70, 70, 60, 60)}}});
    for (const QImage* img : {&one, &two}) {
        const QColor out = at(*img, 10, 180);
        // With grey at 200, the darkened red must lie between 80 and 124. The bounds leave the
        // exact strength open.
        EXPECT_LT(out.red(), 0.6 * kGrey.red() + 4);
        EXPECT_GT(out.red(), 0.4 * kGrey.red());
        EXPECT_EQ(at(*img, 70, 70), kGrey);
    }
    EXPECT_EQ(at(two, 85, 85), kGrey);    // where the spots overlap
    EXPECT_EQ(at(two, 120, 120), kGrey);  // only in the second spot
    // One dark layer serves all spots together. A layer for each spot would darken this pixel
    // twice and would also dim each spot's inside through the other's layer.
    EXPECT_EQ(at(two, 10, 180), at(one, 10, 180));
}

TEST(Marks, NumberIsADiscOfItsColourWithDigitsInTheOnColour) {
    const QImage base = pixels::filled(200, 200, kGrey);
    const QImage out = flat(base, {Mark{shape::Number{{100, 100}, 7}, 0}});
    // Four pixels inside the left rim of a disc with radius 13, which is clear of the digit in the
    // middle.
    EXPECT_TRUE(reddish(at(out, 100 - 13 + 4, 100)));
    // The crop is a 20-pixel square around the centre. Neither the red disc nor the grey
    // background has green above 220, so what is counted comes from the digit.
    const int white = pixels::count(out.copy(90, 90, 20, 20), [](QColor c) { return c.green() > 220; });
    EXPECT_GT(white, 10);  // the digit
    EXPECT_EQ(at(out, 100, 100 - 20), kGrey);
    // On yellow the digits are ink.
    const QImage yellow = flat(base, {Mark{shape::Number{{100, 100}, 7}, 2}});
    EXPECT_GT(pixels::count(yellow.copy(90, 90, 20, 20), [](QColor c) { return c.red() < 80; }), 10);
}

TEST(Marks, NumberDigitsShrinkFromTenOn) {
    struct Case { int n; double radius, size; };
    // The size is 1.15 times the radius for one digit and 0.95 times from ten on, so that two
    // digits fit the disc: 13 × 1.15 = 14.95 and 13 × 0.95 = 12.35.
    for (const Case& c : {Case{9, 13, 14.95}, Case{10, 13, 12.35}, Case{1, 20, 23}})
        EXPECT_DOUBLE_EQ(Annotate::numberFontSize(c.n, c.radius), c.size) << c.n;
}

TEST(Marks, TextSitsAtItsPointWithAnOutlineThatContrasts) {
    const QImage base = pixels::filled(240, 120, QColor(128, 128, 128));
    struct Case { int color; std::function<bool(QColor)> outline; };
    // Both conditions miss the background of 128, so the pixels counted belong to the text. For
    // colour 0 the outline must be light, which the red letters are not because their green is
    // low. For colour 6 it must be dark.
    for (const Case& c : {Case{0, [](QColor p) { return p.red() > 230 && p.green() > 230; }},
                          Case{6, [](QColor p) { return p.red() < 60; }}}) {
        const QImage out = flat(base, {Mark{shape::Text{{40, 30}, "Hello 文字"}, c.color, 2}});
        const QRect box = pixels::changed(out, base);
        ASSERT_FALSE(box.isEmpty());
        // The left and top limits allow two pixels for the outline before the text's point at (40,
        // 30). The upper limits leave room for the space a font keeps around its glyphs.
        EXPECT_GE(box.left(), 38);
        EXPECT_LE(box.left(), 46);
        EXPECT_GE(box.top(), 28);
        EXPECT_LE(box.top(), 30 + 15);
        EXPECT_GT(pixels::count(out, c.outline), 20) << c.color;
    }
    const Annotate::TextAttrs a = Annotate::textAttrs(Mark{shape::Text{{0, 0}, "x"}, 6, 1}, 2);
    // Size index 1 at a unit of 2 gives 40, so the font size follows the unit of the picture.
    EXPECT_EQ(a.size, 40);
    EXPECT_EQ(a.outline.rgb(), inkColor().rgb());
    EXPECT_TRUE(a.font.bold());
}

TEST(Marks, OnePointPenStrokeIsARoundDot) {
    // A path with a single point has no length, so it needs its own handling to leave ink at all.
    // The dot covers (51, 50) and ends before (56, 50).
    const QImage out = flat(pixels::filled(100, 100, kGrey), {Mark{shape::Pen{{{50, 50}}}, 0, 2}});
    EXPECT_TRUE(reddish(at(out, 50, 50)));
    EXPECT_TRUE(reddish(at(out, 51, 50)));
    EXPECT_EQ(at(out, 56, 50), kGrey);
}

TEST(Marks, SmoothPathRunsThroughMidpointsAndEndsAtTheLastPoint) {
    EXPECT_TRUE(Annotate::smoothPath({}).isEmpty());
    const QPainterPath p = Annotate::smoothPath({{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    EXPECT_EQ(p.elementAt(0).x, 0);
    EXPECT_EQ(p.currentPosition(), QPointF(20, 10));
    // The first curve ends halfway between the second and third points.
    bool passesMid = false;
    // The midpoint of (10, 0) and (10, 10) is (10, 5). A curve's end is stored as an element of
    // the path, so looking through the elements finds it.
    for (int i = 0; i < p.elementCount(); ++i) passesMid |= QPointF(p.elementAt(i)) == QPointF(10, 5);
    EXPECT_TRUE(passesMid);
}

TEST(Render, WithoutBackdropIsFlattenAtThePicturesSize) {
    const QImage base = pixels::checkers(120, 90);
    const std::vector<Mark> marks = {Mark{shape::Box{QRectF(10, 10, 50, 40)}}, Mark{shape::Mosaic{QRectF(60, 20, 40, 40)}}};
    const auto r = Annotate::render(base, marks, Backdrop{}, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), base.size());
    // A default backdrop is switched off, so render must add nothing of its own, neither a margin
    // nor rounded corners.
    EXPECT_TRUE(pixels::samePixels(*r, flat(base, marks)));
}

namespace {
const QColor kPicture(90, 120, 160);

// Renders without marks at unit 1, so a pad of 48 is a margin of 48 pixels and any change comes
// from the backdrop.
QImage withBackdrop(Backdrop b, const QImage& base = pixels::filled(400, 360, kPicture)) {
    auto r = Annotate::render(base, {}, b, 1);
    EXPECT_TRUE(r);
    return r ? *r : QImage();
}
}  // namespace

TEST(Render, BackdropAddsAMarginWithGradientAndShadowAroundAnUnchangedPicture) {
    const Backdrop on{true, 48, 0, true, true};
    const QImage out = withBackdrop(on);
    // The margin is added on both sides: 400 + 2 × 48 = 496 and 360 + 2 × 48 = 456.
    EXPECT_EQ(out.size(), QSize(496, 456));
    EXPECT_TRUE(pixels::sameColor(at(out, 2, 2), QColor(245, 244, 240), 12)) << qPrintable(at(out, 2, 2).name());
    EXPECT_EQ(at(out, 48 + 200, 48 + 300), kPicture);
    Backdrop flatMargin = on;
    flatMargin.shadow = false;
    const QImage noShadow = withBackdrop(flatMargin);
    // The picture ends at row 408, so this row lies ten pixels into the lower margin, where the
    // shadow falls. The same pixel without a shadow is the reference, which keeps the gradient out
    // of the comparison.
    const int below = 48 + 360 + 10;
    EXPECT_GT(at(noShadow, 248, below).red() - at(out, 248, below).red(), 8);
    // The gradient runs towards the second colour.
    EXPECT_LT(at(noShadow, 490, 450).red(), at(noShadow, 2, 2).red() - 10);
}

TEST(Render, TransparentBackdropRoundsThePicturesCorners) {
    const QImage out = withBackdrop(Backdrop{true, 48, 5, true, false});
    // Fill 5 is the transparent one and the shadow is off, so nothing paints the margin and alpha
    // shows the clip directly. (49, 49) is the picture's pixel (1, 1), cut by the corner, and (88,
    // 88) is well inside.
    EXPECT_EQ(at(out, 2, 2).alpha(), 0);
    EXPECT_LE(at(out, 49, 49).alpha(), 39);
    EXPECT_EQ(at(out, 88, 88).alpha(), 255);
    EXPECT_EQ(at(out, 48 + 200, 48).alpha(), 255);  // the straight edge is not rounded
}

TEST(Render, HiddenAreasFollowTheRoundedClipButStrokesReachIntoTheMargin) {
    const QImage base = pixels::checkers(200, 200);
    const Backdrop b{true, 20, 5, true, false};
    // The line ends at y = -15, above the picture. With a margin of 20 it reaches row 5 of the
    // result, so row 8 must show it although the picture starts at row 20.
    const auto out = Annotate::render(
        base, {Mark{shape::Mosaic{QRectF(0, 0, 60, 60)}}, Mark{shape::Line{{100, 10}, {100, -15}}, 0, 2}}, b, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(at(*out, 21, 21).alpha(), 0);        // mosaic cut by the corner
    EXPECT_GT(at(*out, 120, 8).alpha(), 200);       // the line in the margin above
}

TEST(Scene, DrawsAReducedCopyOfThePictureIntoTheScaledView) {
    // Left half red, right half blue; shown at twice the size, viewed at a quarter.
    QImage base = pixels::filled(200, 100, Qt::red);
    // The temporary painter is gone at the end of this statement, so the painting is finished
    // before the copy is scaled.
    QPainter(&base).fillRect(100, 0, 100, 100, Qt::blue);
    const QImage shown = base.scaled(400, 200);
    for (const Backdrop& b : {Backdrop{}, Backdrop{true, 20, 5, true, false}}) {
        // The size comes from the base and not from the larger copy: 200 × 100 gives a view of 50
        // × 25, plus 5 on each side with the margin of 20.
        const QSizeF size = Annotate::layout(base, b, 1).size * 0.25;
        QImage view = pixels::filled(int(size.width()), int(size.height()), Qt::transparent);
        {
            // The inner block ends the painter before the view's pixels are read.
            QPainter p(&view);
            p.scale(0.25, 0.25);
            Annotate::drawScene(base, shown, {Mark{shape::Fill{QRectF(150, 0, 50, 50)}, 3}}, b, 1, p, nullptr);
        }
        // The margin's offset in view pixels, 0 without a backdrop and 5 with it. The probe at +30
        // is picture column 120, in the blue half, and the one at +45 is column 180, inside the
        // fill that starts at 150.
        const int e = int(b.padPx(1) * 0.25);
        EXPECT_EQ(at(view, e + 12, e + 12).rgb(), qRgb(255, 0, 0)) << b.on;
        EXPECT_EQ(at(view, e + 30, e + 20).rgb(), qRgb(0, 0, 255)) << b.on;
        EXPECT_EQ(at(view, e + 45, e + 5).rgb(), markColors()[3].color.rgb()) << b.on;  // marks on top
        if (b.on) {
            EXPECT_EQ(at(view, 1, 1).alpha(), 0);
            EXPECT_LT(at(view, e, e).alpha(), 200);  // the rounded corner
        }
    }
}

TEST(Scene, RepaintsThroughTheCacheLookLikeFreshOnesAndFollowChanges) {
    const QImage base = pixels::checkers(300, 200);
    std::vector<Mark> marks = {
        {shape::Mosaic{QRectF(10, 10, 60, 40)}},          {shape::Blur{QRectF(80, 10, 60, 40)}},
        {shape::Spot{QRectF(150, 20, 100, 100)}},         {shape::Arrow{{20, 150}, {120, 90}}, 4},
        {shape::Marker{{{20, 180}, {200, 180}, {40, 180}}}, 2}, {shape::Text{{160, 140}, "文字 Ab"}, 0, 2},
        {shape::Number{{260, 40}, 12}, 3},                {shape::Oval{QRectF(200, 120, 80, 60)}, 1},
    };
    const Backdrop b{true, 24, 3, true, true};
    const double scale = 0.75;
    const QSizeF size = Annotate::layout(base, b, 1).size * scale;
    auto paint = [&](const std::vector<Mark>& ms, HideCache* cache) {
        QImage view = pixels::filled(int(size.width()), int(size.height()), Qt::white);
        QPainter p(&view);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(scale, scale);
        Annotate::drawScene(base, base, ms, b, 1, p, cache, scale);
        return view;
    };
    HideCache cache;
    const QImage fresh = paint(marks, nullptr);
    const QImage first = paint(marks, &cache);
    // Painting through the cache may round differently, so a channel may be off by 3. Two repaints
    // through the same filled cache must agree exactly.
    EXPECT_LE(pixels::maxDifference(fresh, first), 3);
    EXPECT_TRUE(pixels::samePixels(first, paint(marks, &cache)));
    // A changed mark is drawn anew, not taken from the last repaint.
    marks[3] = Annotate::moved(marks[3], 40, 0);
    // The arrow has moved and the text has a new colour while the cache still holds the earlier
    // scene. The uncached painting shows what is due, so a stale entry would show as a large
    // difference.
    marks[5].color = 6;
    EXPECT_LE(pixels::maxDifference(paint(marks, nullptr), paint(marks, &cache)), 3);
}

TEST(Png, RecordsResolutionFromTheUnit) {
    struct Case { double unit, dpi; };
    // The resolution is 72 times the unit and never under 72, which is why 0.5 also gives 72.
    for (const Case& c : {Case{2, 144}, Case{1, 72}, Case{0.5, 72}}) {
        const auto bytes = Annotate::png(pixels::filled(8, 8, kGrey), c.unit);
        ASSERT_TRUE(bytes);
        const auto img = platform::image::decodeUpright(*bytes);
        ASSERT_TRUE(img);
        // PNG stores whole dots per metre. 72 dpi is about 2834.6 and becomes 2835, which reads
        // back as 72.009, hence the tolerance.
        EXPECT_NEAR(img->dotsPerMeterX() * 0.0254, c.dpi, 0.1);
        EXPECT_NEAR(img->dotsPerMeterY() * 0.0254, c.dpi, 0.1);
    }
}

TEST(Render, GivesTheSamePictureOffTheMainThread) {
    // Exports render on background threads, several at once.
    const QImage base = pixels::checkers(160, 120);
    const std::vector<Mark> marks = {{shape::Text{{10, 10}, "文字 Ab"}, 0, 2}, {shape::Number{{120, 30}, 12}},
                                     {shape::Blur{QRectF(20, 60, 80, 40)}}, {shape::Marker{{{10, 110}, {150, 110}}}, 2}};
    const Backdrop b{true, 16, 2, true, true};
    const QImage here = *Annotate::render(base, marks, b, 1);
    // Sized before the threads start, so each writes to its own element and none of them moves.
    // The inputs are shared by reference and only read. The joins come before the results are
    // compared.
    std::vector<QImage> there(3);
    std::vector<std::thread> threads;
    for (QImage& out : there) threads.emplace_back([&] { out = *Annotate::render(base, marks, b, 1); });
    for (std::thread& t : threads) t.join();
    for (const QImage& out : there) EXPECT_TRUE(pixels::samePixels(out, here));
}

TEST(Render, IsNoneWhenTheResultCannotBeAllocated) {
    const QImage base = pixels::filled(4, 4, kGrey);
    // A pad of 4e6 gives sides of about eight million pixels, which fit an int but need some 256
    // terabytes. With 1e12 the side itself no longer fits an int. Both must end in an empty
    // result, not a crash.
    for (double pad : {4e6, 1e12}) EXPECT_FALSE(Annotate::render(base, {}, Backdrop{true, pad, 0, true, true}, 1)) << pad;
}

TEST(Bitmap, FallsBackToSrgbAndRefusesEmptySizes) {
    const auto b = Annotate::bitmap(4, 3, QColorSpace());
    ASSERT_TRUE(b);
    // A default colour space is invalid and is replaced by sRGB, while a valid one such as Display
    // P3 is kept.
    EXPECT_EQ(b->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(at(*b, 0, 0).alpha(), 0);
    EXPECT_EQ(Annotate::bitmap(4, 3, QColorSpace(QColorSpace::DisplayP3))->colorSpace(),
              QColorSpace(QColorSpace::DisplayP3));
    EXPECT_FALSE(Annotate::bitmap(0, 3, QColorSpace()));
}

TEST(Layout, PlacesThePictureInsideItsMargin) {
    const QImage base = pixels::filled(100, 50, kGrey);
    const Annotate::Layout l = Annotate::layout(base, Backdrop{true, 10.25, 0, true, true}, 2);
    // 10.25 × 2 rounds to a margin of 21, so the size is 100 + 42 by 50 + 42. Size and position
    // have to use the same rounded margin, or the picture would sit off centre.
    EXPECT_EQ(l.size, QSizeF(142, 92));
    EXPECT_EQ(l.image, QRectF(21, 21, 100, 50));
    // A clip exists when the backdrop is on and rounded. Without either of the two there is none.
    EXPECT_FALSE(Annotate::imageClip(base, Backdrop{true, 10, 0, false, true}, 1));
    EXPECT_FALSE(Annotate::imageClip(base, Backdrop{}, 1));
    EXPECT_TRUE(Annotate::imageClip(base, Backdrop{true, 10, 0, true, true}, 1));
}

TEST(Render, AStoredMarginBeyondTheSliderIsClampedOnLoad) {
    struct Case {
        QVariant stored;
        double pad;
    };
    // The pad is held between 0 and 140. Clamping on load keeps a huge stored number from reaching
    // render, where it would give no picture.
    for (const Case& c : {Case{1e12, 140}, Case{-5.0, 0}, Case{0.0, 0}, Case{60.0, 60}}) {
        platform::MemorySettings store;
        store.setValue("editor.bg.pad", c.stored);
        const Backdrop b = Backdrop::load(store);
        EXPECT_EQ(b.pad, c.pad) << c.stored.toString().toStdString();
        EXPECT_TRUE(Annotate::render(pixels::filled(4, 4, kGrey), {}, b, 2)) << "a loaded backdrop always renders";
    }
}
