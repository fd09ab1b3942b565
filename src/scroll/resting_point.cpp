/*
 * Turns a picture of the view into a short ranked list of pointer positions, then tries them
 * against the pointer's shape. Ranking works in lane coordinates, where content moves along the
 * rows' direction: columns are scored by how often their surroundings change, each chosen column
 * gets a row clear of the avoided rectangles, and the result is mapped back to global points.
 * RestingSearch keeps no clock: its caller passes the time, calls begin once, then look repeatedly
 * until a step is done.
 */
#include "scroll/resting_point.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/geometry.h"
#include "platform/image.h"

namespace scroll {

std::vector<int> busyColumns(const QImage& lanes, int reach) {
    // Pixels are compared below as whole uint32_t values, so any other depth is converted first.
    const QImage img = lanes.depth() == 32 ? lanes : lanes.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    std::vector<int> busy(size_t(std::max(w, 0)), h);
    // When no column has a full window, every column keeps the row count and so ranks as busiest.
    if (reach < 0 || w < 2 * reach + 1) return busy;
    std::fill(busy.begin() + reach, busy.end() - reach, 0);
    // changes[i]: pixels of the row that differ from their left neighbour, up to column i.
    std::vector<int> changes(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        // A running count makes each window test one comparison, whatever the reach. The row A A B
        // B gives 0 0 1 1; with reach 1, column 1 compares entries 2 and 0, finds 1 against 0 and
        // counts as busy.
        for (int i = 1; i < w; ++i) changes[i] = changes[i - 1] + (row[i] != row[i - 1]);
        for (int x = reach; x < w - reach; ++x) busy[x] += changes[x + reach] != changes[x - reach];
    }
    return busy;
}

namespace {

struct Lanes {
    bool turned;  // a sideways page: lanes are the view turned clockwise
    int viewHeight;
    double sx, sy;  // view pixels per point
    QRectF area;

    QPointF toGlobal(int x, int y) const {
        // Undoes the clockwise turn: with a view 600 high, lane pixel (0, 5) is view pixel (5,
        // 599). The added 0.5 aims at the pixel's centre.
        const QPointF view = turned ? QPointF(y, viewHeight - 1 - x) : QPointF(x, y);
        return platform::fromTopDown(QPointF((view.x() + 0.5) / sx, (view.y() + 0.5) / sy), area);
    }
    QRect fromGlobal(const QRectF& global) const {
        const QRectF local = platform::toTopDown(global, area);
        // Rounds outwards, so partly covered pixels are avoided too.
        const QRect v = QRectF(local.x() * sx, local.y() * sy, local.width() * sx, local.height() * sy).toAlignedRect();
        return turned ? QRect(viewHeight - v.y() - v.height(), v.x(), v.height(), v.width()) : v;
    }
};

// The row of lane column x farthest from the avoided rectangles around the
// middle: the middle itself when it is free.
std::optional<int> freeRow(int x, int height, int reach, const std::vector<QRect>& avoid) {
    std::vector<std::pair<int, int>> blocked;
    for (const QRect& r : avoid)
        if (x + reach >= r.left() && x - reach <= r.right()) blocked.push_back({r.top() - reach, r.bottom() + reach});
    // Sorted by top, the blocked spans can overlap or nest and one downward sweep still finds the
    // gaps.
    std::sort(blocked.begin(), blocked.end());
    const int mid = height / 2;
    std::optional<int> best;
    int bestLength = 0;
    int from = reach;
    auto run = [&](int a, int b) {  // free rows [a, b)
        if (b <= a) return;
        // Recording the full height stops any later run from replacing the middle. With height
        // 600, reach 6 and rows 250 to 350 avoided, the runs are [6, 244) and [357, 594); the
        // first is longer by one, giving row 125.
        if (mid >= a && mid < b) best = mid, bestLength = height;
        else if (b - a > bestLength) best = (a + b) / 2, bestLength = b - a;
    };
    for (const auto& [top, bottom] : blocked) {
        run(from, std::min(top, height - reach));
        from = std::max(from, bottom + 1);
    }
    run(from, height - reach);
    return best;
}

}  // namespace

std::vector<QPointF> restingCandidates(const QImage& view, const RestingArea& where, int count) {
    if (view.isNull() || where.area.isEmpty() || count <= 0) return {};
    const bool turned = where.axis == ScrollAxis::horizontal;
    const QImage lanes = turned ? platform::image::rotate90(view, true) : view;
    if (lanes.isNull()) return {};
    const Lanes map{turned, view.height(), view.width() / where.area.width(), view.height() / where.area.height(),
                    where.area};
    const double scale = std::max(1.0, where.scale);
    const int reach = std::max(2, int(std::lround(6 * scale)));
    const int w = lanes.width(), h = lanes.height();
    const std::vector<int> busy = busyColumns(lanes, reach);

    // A scroll bar sits at the bar edge: keep its likely width clear until its band is known.
    const int barGuess = int(std::lround(24 * scale)), edgeGuess = int(std::lround(4 * scale));
    // After the clockwise turn the view's bottom edge is the lanes' left, so the wide guess
    // changes sides.
    const int clearLeft = std::max(where.bands.left, turned ? barGuess : edgeGuess);
    const int clearRight = std::max(where.bands.right, turned ? edgeGuess : barGuess);
    const int first = clearLeft + reach, last = w - clearRight - reach - 1;
    if (first > last) return {};
    std::vector<QRect> avoid;
    for (const QRectF& r : where.avoid) avoid.push_back(map.fromGlobal(r));

    // How far each column lies from a busier one (or from the cleared edges), up to `far`.
    const int far = 4 * reach;
    struct Lane {
        int x, busy, room, offMiddle;
    };
    std::vector<Lane> order;
    for (int x = first; x <= last; ++x) {
        // This cap also keeps x - d and x + d within first and last in the loop below.
        int room = std::min({far, x - first + 1, last - x + 1});
        for (int d = 1; d < room; ++d)
            if (busy[x - d] > busy[x] || busy[x + d] > busy[x]) room = d;
        order.push_back({x, busy[x], room, std::abs(x - w / 2)});
    }
    std::sort(order.begin(), order.end(), [](const Lane& a, const Lane& b) {
        if (a.busy != b.busy) return a.busy < b.busy;
        if (a.room != b.room) return a.room > b.room;
        return a.offMiddle < b.offMiddle;
    });

    std::vector<QPointF> out;
    std::vector<int> taken;
    for (const Lane& lane : order) {
        if (int(out.size()) == count) break;
        // Without this spacing, one wide margin could supply all the candidates.
        if (std::any_of(taken.begin(), taken.end(), [&](int x) { return std::abs(x - lane.x) < far; })) continue;
        const auto y = freeRow(lane.x, h, reach, avoid);
        if (!y) continue;
        taken.push_back(lane.x);
        out.push_back(map.toGlobal(lane.x, *y));
    }
    return out;
}

QPointF RestingSearch::begin(std::vector<QPointF> candidates, double now) {
    candidates_ = std::move(candidates);
    // Counts the points handed out, so the pointer's current candidate is at next_ - 1.
    next_ = 1;
    movedAt_ = now;
    running_ = !candidates_.empty();
    found_ = false;
    chosen_ = candidates_.empty() ? QPointF() : candidates_.front();
    return chosen_;
}

RestingSearch::Step RestingSearch::look(platform::PointerShape shape, double now) {
    // An empty step means keep waiting; each move restarts the wait.
    if (!running_ || now - movedAt_ < settle) return {};
    if (shape != platform::PointerShape::hand) {
        chosen_ = candidates_[next_ - 1];
        running_ = false;
        found_ = true;
        return {std::nullopt, true};
    }
    if (next_ < candidates_.size() && int(next_) < tries) {
        movedAt_ = now;
        return {candidates_[next_++], false};
    }
    // A hand everywhere: the plainest lane is where the fewest links pass.
    running_ = false;
    // The pointer is at the last point tried, so this step moves it back; found_ stays false.
    chosen_ = candidates_.front();
    return {chosen_, true};
}

}  // namespace scroll
