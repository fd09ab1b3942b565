/*
 * Covers picking and moving marks with the pointer. Picking builds on the distance to a segment
 * and on each shape's geometry: a strict test looks for outlines, a tolerant one also accepts the
 * interiors of boxes and spots. The index search combines both over a list in which later marks
 * lie on top, and turns the view scale into a slop in picture units. Expected values are worked
 * out by hand at unit 1 unless a case says otherwise.
 */
#include <gtest/gtest.h>

#include "editor/hit_test.h"

using Annotate::hitIndex;
using Annotate::hits;

TEST(SegDist, MeasuresToTheNearestPointOfTheSegment) {
    struct Case { QPointF p, a, b; double d; };
    // The first segment has no length, so projecting onto it would divide by zero; the distance to
    // its point counts instead. Past an end the nearest point is that end: (-3, 4) is 5 from (0,
    // 0).
    for (const Case& c : {Case{{0, 5}, {0, 0}, {0, 0}, 5}, Case{{5, 5}, {0, 0}, {10, 0}, 5},
                          Case{{15, 0}, {0, 0}, {10, 0}, 5}, Case{{-3, 4}, {0, 0}, {10, 0}, 5}, Case{{3, 3}, {0, 0}, {6, 6}, 0}})
        EXPECT_NEAR(Annotate::segDist(c.p, c.a, c.b), c.d, 1e-12);
}

TEST(Bounds, CoverEachShapeWithItsStrokeWidth) {
    struct Case { Mark mark; double unit; QRectF rect; };
    // Strokes grow by a margin on every side: the pen's points span x 5 to 20 and y 10 to 30, and
    // 1.5 more gives 3.5, 8.5, 18 × 23. The box gets no margin, and its negative size is turned
    // round to start at (10, 30).
    for (const Case& c : {
             Case{Mark{shape::Arrow{{0, 0}, {100, 0}}}, 1, QRectF(-4.8, -4.8, 109.6, 9.6)},
             Case{Mark{shape::Line{{0, 0}, {0, 10}}, 0, 2}, 2, QRectF(-9.6, -9.6, 19.2, 29.2)},
             Case{Mark{shape::Pen{{{10, 10}, {20, 30}, {5, 15}}}}, 1, QRectF(3.5, 8.5, 18, 23)},
             Case{Mark{shape::Marker{{{10, 10}}}}, 1, QRectF(1, 1, 18, 18)},
             Case{Mark{shape::Number{{50, 50}, 3}, 0, 2}, 1, QRectF(33, 33, 34, 34)},
             Case{Mark{shape::Box{QRectF(30, 40, -20, -10)}}, 1, QRectF(10, 30, 20, 10)},
         }) {
        const auto b = Annotate::bounds(c.mark, c.unit);
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(b->y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(b->width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(b->height(), c.rect.height(), 1e-9);
    }
    // A stroke without points has no bounds at all, so callers must check the result before using
    // it.
    EXPECT_FALSE(Annotate::bounds(Mark{shape::Pen{}}, 1));
    const auto text = Annotate::bounds(Mark{shape::Text{{10, 20}, "文字"}}, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->topLeft(), QPointF(10, 20));
    // Text size depends on the installed font, so only lower limits are checked, while the corner
    // is exact.
    EXPECT_GT(text->width(), 30);
    EXPECT_GT(text->height(), 20);
}

TEST(Hits, StrictBandAndTolerantInterior) {
    const Mark box{shape::Box{QRectF(0, 0, 100, 100)}};
    const Mark spot{shape::Spot{QRectF(0, 0, 100, 100)}};
    struct Case { const char* what; Mark mark; QPointF p; bool strict, tolerant; };
    // The two modes are not nested: 3 outside a spot is a strict hit but a tolerant miss, so
    // trying only the tolerant one would lose it. An oval is tested by its rectangle, which makes
    // (2, 2) a hit although the curve is about 18 away. In a 6 × 6 box every point is within 5 of
    // an edge, so no interior is left. The one-point pen is hit from 6 away, more than the slop,
    // because the stroke's width counts too.
    for (const Case& c : {
             Case{"box edge", box, {1, 50}, true, true},
             Case{"box just outside", box, {-4, 50}, true, true},
             Case{"box interior", box, {50, 50}, false, true},
             Case{"box beyond slop", box, {-6, 50}, false, false},
             Case{"box right edge is open", box, {104.9, 50}, true, true},
             Case{"spot interior", spot, {50, 50}, false, true},
             Case{"spot just outside", spot, {-3, 50}, true, false},
             Case{"spot inside near edge", spot, {3, 50}, true, true},
             Case{"oval follows its rectangle", Mark{shape::Oval{QRectF(0, 0, 100, 100)}}, {2, 2}, true, true},
             Case{"fill interior", Mark{shape::Fill{QRectF(0, 0, 100, 100)}}, {50, 50}, true, true},
             Case{"tiny box everywhere", Mark{shape::Box{QRectF(0, 0, 6, 6)}}, {3, 3}, true, true},
             Case{"pen near a segment", Mark{shape::Pen{{{0, 0}, {100, 0}, {100, 100}}}}, {100, 50}, true, true},
             Case{"pen off its segments", Mark{shape::Pen{{{0, 0}, {100, 0}, {100, 100}}}}, {50, 50}, false, false},
             Case{"one-point pen", Mark{shape::Pen{{{10, 10}}}}, {16, 10}, true, true},
             Case{"marker is wider", Mark{shape::Marker{{{0, 0}, {100, 0}}}}, {50, 13}, true, true},
             Case{"stroke without points", Mark{shape::Pen{}}, {0, 0}, false, false},
         }) {
        EXPECT_EQ(hits(c.mark, c.p, 1, 5, true), c.strict) << c.what;
        EXPECT_EQ(hits(c.mark, c.p, 1, 5, false), c.tolerant) << c.what;
    }
}

TEST(HitIndex, OutlinesBeatInteriorsAndTheTopmostWins) {
    const Mark arrow{shape::Arrow{{20, 50}, {80, 50}}};
    const Mark box{shape::Box{QRectF(0, 0, 100, 100)}};
    const Mark spot{shape::Spot{QRectF(200, 0, 100, 100)}};
    const Mark line{shape::Line{{0, 200}, {100, 200}}};
    struct Case { const char* what; std::vector<Mark> marks; QPointF p; double scale; std::optional<int> index; };
    // In the first case the box is on top and contains the point, but the arrow's outline is 1
    // away, so index 0 wins over the box's interior. Only when no outline is hit do interiors
    // count.
    for (const Case& c : {
             Case{"arrow under a later box", {arrow, box}, {50, 51}, 1, 0},
             Case{"box edge", {arrow, box}, {1, 30}, 1, 1},
             Case{"box interior away from the arrow", {arrow, box}, {50, 80}, 1, 1},
             Case{"nothing there", {arrow, box}, {150, 150}, 1, std::nullopt},
             Case{"topmost of two boxes", {box, box}, {1, 30}, 1, 1},
             Case{"spot interior", {spot}, {250, 50}, 1, 0},
             Case{"slop 10 at half scale", {line}, {50, 211}, 0.5, 0},
             Case{"slop 2.5 at double scale", {line}, {50, 204.5}, 2, std::nullopt},
             Case{"within 2.5 at double scale", {line}, {50, 203.5}, 2, 0},
         })
        EXPECT_EQ(hitIndex(c.marks, c.p, 1, c.scale), c.index) << c.what;
}

TEST(Moved, TranslatesGeometryAndKeepsTheRest) {
    struct Case { Mark mark, expected; };
    // Only positions change; the number 7, the text and the other mark fields must survive. The
    // blur's rectangle keeps its width of -2, so moving must not normalise it.
    for (const Case& c : {
             Case{Mark{shape::Number{{1, 2}, 7}, 4, 2}, Mark{shape::Number{{4, -2}, 7}, 4, 2}},
             Case{Mark{shape::Text{{1, 2}, "文字"}}, Mark{shape::Text{{4, -2}, "文字"}}},
             Case{Mark{shape::Arrow{{0, 0}, {1, 1}}}, Mark{shape::Arrow{{3, -4}, {4, -3}}}},
             Case{Mark{shape::Marker{{{0, 0}, {1, 1}}}}, Mark{shape::Marker{{{3, -4}, {4, -3}}}}},
             Case{Mark{shape::Blur{QRectF(5, 5, -2, 3)}}, Mark{shape::Blur{QRectF(8, 1, -2, 3)}}},
         }) {
        EXPECT_EQ(Annotate::moved(c.mark, 3, -4), c.expected);
        EXPECT_EQ(Annotate::moved(c.mark, 0, 0), c.mark);
    }
}
