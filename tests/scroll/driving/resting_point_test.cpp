// Where automatic scrolling rests the pointer: the lanes of the view that
// content keeps clear of, away from the scroll bar and our own bar, and the
// search over them by the pointer's shape.
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/geometry.h"
#include "platform/image.h"
#include "scroll/resting_point.h"

using platform::PointerShape;
using scroll::RestingArea;
using scroll::RestingSearch;
using scroll::ScrollAxis;

namespace {

// A page lying as the stitcher reads it, 400 × 300 pixels: lines of words in
// columns [40, 330) every 20 rows, a blank right margin up to a classic
// scroll bar in the last 15 columns (a flat track edged by a line, a thumb).
// The left margin is as wide as `leftMargin`.
QImage lanesView(int leftMargin = 40) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    uint32_t seed = 3;
    for (int y = 6; y < 300; y += 20)
        for (int x = leftMargin; x < 330;) {
            seed = seed * 1103515245u + 12345u;
            const int word = 12 + int(seed >> 16) % 30;
            p.fillRect(QRect(x, y, std::min(word, 330 - x), 9), QColor(40, 40, 40));
            x += word + 5;
        }
    p.fillRect(QRect(385, 0, 15, 300), QColor(241, 241, 241));
    p.fillRect(QRect(385, 0, 1, 300), QColor(220, 220, 220));
    p.fillRect(QRect(388, 40, 10, 60), QColor(193, 193, 193));
    return img;
}

// The view pixel of a global point of `area`.
QPoint viewPixel(QPointF global, const RestingArea& a) {
    const QPointF local = platform::toTopDown(global, a.area) * a.scale;
    return QPoint(int(local.x()), int(local.y()));
}

// Whether the column of lane pixels within 4 of `x` is blank all the way.
bool plainLane(const QImage& lanes, int x) {
    for (int y = 0; y < lanes.height(); ++y)
        for (int dx = -4; dx <= 4; ++dx)
            if (lanes.pixel(x + dx, y) != lanes.pixel(x, y)) return false;
    return true;
}

}  // namespace

TEST(RestingPoint, BusyColumnsCountTheRowsWhereSomethingLiesWithinReach) {
    QImage img(9, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(6, 1, qRgb(0, 0, 0));
    img.setPixel(6, 2, qRgb(0, 0, 0));
    EXPECT_EQ(scroll::busyColumns(img, 1), std::vector<int>({4, 0, 0, 0, 0, 2, 2, 2, 4}));
    EXPECT_EQ(scroll::busyColumns(img, 3), std::vector<int>({4, 4, 4, 2, 2, 2, 4, 4, 4}));
}

TEST(RestingPoint, CandidatesLieOverPlainLanesAwayFromTheBarsAndInsideTheArea) {
    const QImage lanes = lanesView();
    struct Case {
        const char* name;
        ScrollAxis axis;
        double scale;
        scroll::Bands bands;
        bool ourBar;  // our bar lies over the middle of the area
    } cases[] = {
        {"down a page", ScrollAxis::vertical, 1, {}, false},
        {"on a screen of two pixels a point", ScrollAxis::vertical, 2, {}, false},
        {"with the bar's band known wider", ScrollAxis::vertical, 1, {0, 60}, false},
        {"under our own bar", ScrollAxis::vertical, 1, {}, true},
        {"a sideways page, its bar at the bottom", ScrollAxis::horizontal, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool turned = c.axis == ScrollAxis::horizontal;
        // The view as captured: a sideways page's lanes are its rows.
        const QImage view = turned ? platform::image::rotate90(lanes, false) : lanes;
        RestingArea a;
        a.scale = c.scale;
        a.area = QRectF(100, 200, view.width() / c.scale, view.height() / c.scale);
        a.axis = c.axis;
        a.bands = c.bands;
        if (c.ourBar) a.avoid.push_back(QRectF(a.area.x() - 20, a.area.center().y() - 30, a.area.width() + 40, 60));
        const auto points = scroll::restingCandidates(view, a, RestingSearch::tries);
        ASSERT_FALSE(points.empty());
        EXPECT_LE(points.size(), size_t(RestingSearch::tries));
        for (size_t i = 0; i < points.size(); ++i) {
            const QPointF g = points[i];
            EXPECT_TRUE(a.area.contains(g)) << i;
            for (const QRectF& r : a.avoid) EXPECT_FALSE(r.adjusted(-2, -2, 2, 2).contains(g)) << i;
            const QPoint v = viewPixel(g, a);
            // Back in lane pixels: column x runs along the scroll direction.
            const int x = turned ? view.height() - 1 - v.y() : v.x();
            const int clear = std::max(c.bands.right, int(24 * c.scale));
            EXPECT_LT(x, lanes.width() - clear) << i << ": over the scroll bar's band";
            if (i == 0) EXPECT_TRUE(plainLane(lanes, x)) << "the first lies where no words pass, not at column " << x;
        }
    }
}

TEST(RestingPoint, WithoutAPlainLaneTheQuietestComeFirst) {
    // Words from the left edge on: the right margin is the one quiet lane left.
    const QImage lanes = lanesView(0);
    RestingArea a;
    a.area = QRectF(0, 0, 400, 300);
    const auto points = scroll::restingCandidates(lanes, a, RestingSearch::tries);
    ASSERT_EQ(points.size(), size_t(RestingSearch::tries));
    const auto busy = scroll::busyColumns(lanes, 6);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(busy[viewPixel(points[i - 1], a).x()], busy[viewPixel(points[i], a).x()]) << i;
    EXPECT_GE(viewPixel(points[0], a).x(), 330);
}

TEST(RestingPoint, TheSearchKeepsTheFirstPointThatShowsNoHandOrTheFirstOfAll) {
    const std::vector<QPointF> candidates = {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, {70, 10}};
    using S = PointerShape;
    struct Case {
        const char* name;
        std::vector<S> shapes;  // seen at each point in turn
        QPointF chosen;
        std::vector<QPointF> moves;  // after the first
    } cases[] = {
        {"no hand at the first", {S::other}, {10, 10}, {}},
        {"a desktop that stops telling", {S::unknown}, {10, 10}, {}},
        {"a hand at the first two", {S::hand, S::hand, S::other}, {30, 10}, {{20, 10}, {30, 10}}},
        {"a hand everywhere: bounded, the plainest kept",
         std::vector<S>(RestingSearch::tries, S::hand),
         {10, 10},
         {{20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, {10, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestingSearch search;
        double t = 5;
        EXPECT_EQ(search.begin(candidates, t), QPointF(10, 10));
        std::vector<QPointF> moves;
        size_t seen = 0;
        while (search.running()) {
            // Too soon after a move the application may not have changed the pointer yet.
            const auto early = search.look(S::hand, t + RestingSearch::settle / 2);
            EXPECT_FALSE(early.moveTo || early.done);
            t += 0.12 + RestingSearch::settle;
            ASSERT_LT(seen, c.shapes.size());
            const auto step = search.look(c.shapes[seen++], t);
            if (step.moveTo) moves.push_back(*step.moveTo);
            EXPECT_EQ(step.done, !search.running());
        }
        EXPECT_EQ(seen, c.shapes.size());
        EXPECT_EQ(search.chosen(), c.chosen);
        EXPECT_EQ(moves, c.moves);
    }
}
