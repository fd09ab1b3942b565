#pragma once
// Where automatic scrolling rests the pointer. Under a resting pointer the
// page moves, and whatever passes under it reacts: a link shows its address
// in the browser's bubble, a row lights up, a menu opens. So the pointer
// rests over the page where it calls up nothing: first where the view shows
// a plain lane along the scroll direction (a margin, a gutter), which the
// content keeps clear of as it moves, and where the pointer then shows no
// hand; looked at again whenever the page has moved a hand under it.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "platform/pointer_shape.h"
#include "scroll/fixed_parts.h"
#include "scroll/scroll_axis.h"

namespace scroll {

// For every column of `lanes` (the view lying as its stitcher reads it, so
// that content moves up its columns), the rows in which the pixels within
// `reach` of the column are not all the same; columns nearer the edge than
// `reach` get the row count.
std::vector<int> busyColumns(const QImage& lanes, int reach);

struct RestingArea {
    QRectF area;  // the captured region, global points
    double scale = 1;
    ScrollAxis axis = ScrollAxis::vertical;
    Bands bands;  // the scroll bars' bands as the stitcher found them, lane pixels
    std::vector<QRectF> avoid;  // global points: our own bar over the region
};

// Points inside the area to try, best first: plainest lane first, then
// farther from busier lanes, then nearer the middle; at most `count`, apart
// from each other, none over the bar edge's band or an avoided rectangle.
// The bar edge (right, or the bottom of a sideways page) keeps a band's
// width clear before the stitcher has seen the band.
std::vector<QPointF> restingCandidates(const QImage& view, const RestingArea& where, int count);

// Tries the candidates one after the other: the pointer moves, the
// application has `settle` seconds to change its shape, and the first that
// shows no hand is kept; when every one shows a hand the first (the plainest
// lane) is kept.
class RestingSearch {
public:
    static constexpr int tries = 6;
    static constexpr double settle = 0.15;

    struct Step {
        std::optional<QPointF> moveTo;  // where the pointer goes now
        bool done = false;              // chosen() holds the resting point
    };

    // The first point to move to; `candidates` must not be empty.
    QPointF begin(std::vector<QPointF> candidates, double now);
    // The pointer's shape seen at `now`, while running.
    Step look(platform::PointerShape shape, double now);
    bool running() const { return running_; }
    QPointF chosen() const { return chosen_; }
    // The chosen point showed no hand.
    bool found() const { return found_; }
    int tried() const { return int(next_); }

private:
    std::vector<QPointF> candidates_;
    size_t next_ = 0;
    double movedAt_ = 0;
    bool running_ = false;
    bool found_ = false;
    QPointF chosen_;
};

}  // namespace scroll
