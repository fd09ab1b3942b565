/*
 * Answers which mark a point selects and how large a mark's frame is. hitIndex runs over the list
 * and asks hits about each mark; hits measures strokes with segDist, tests rectangles as bands or
 * areas, and falls back on bounds for the other shapes. Rectangles are normalised before they are
 * tested, since marks may store negative sizes.
 */
#include "editor/hit_test.h"

#include <algorithm>
#include <cmath>

#include "editor/annotate.h"
#include "editor/cases.h"

namespace Annotate {
namespace {

// Half-open containment, as the hit rules count it.
bool inside(const std::optional<QRectF>& r, QPointF p) {
    // The right and bottom edges are outside, so a rectangle of zero width or height contains no
    // point.
    return r && r->left() <= p.x() && p.x() < r->right() && r->top() <= p.y() && p.y() < r->bottom();
}

// Negative d enlarges; shrinking past half the size leaves no rectangle.
std::optional<QRectF> inset(const QRectF& r, double d) {
    // A width of 10 with d = 6 would become -2, so there is no rectangle; with d = -5 it becomes
    // 20.
    const QRectF out = r.adjusted(d, d, -d, -d);
    if (out.width() < 0 || out.height() < 0) return std::nullopt;
    return out;
}

std::optional<QRectF> around(const std::vector<QPointF>& points, double grow) {
    if (points.empty()) return std::nullopt;
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (QPointF q : points) {
        x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
    }
    // The origin has already moved out by grow, so the size needs it twice. A level line thus
    // still gets a frame of height 2 × grow.
    return QRectF(x0 - grow, y0 - grow, x1 - x0 + 2 * grow, y1 - y0 + 2 * grow);
}

bool nearStroke(const std::vector<QPointF>& points, QPointF p, double reach) {
    // A single point has no segment for the loop below, so its distance is measured directly.
    // Without points the loop does not run and nothing is hit.
    if (points.size() == 1) return std::hypot(p.x() - points[0].x(), p.y() - points[0].y()) <= reach;
    for (size_t i = 1; i < points.size(); ++i)
        if (segDist(p, points[i - 1], points[i]) <= reach) return true;
    return false;
}

// When the inner inset leaves no rectangle, the whole interior counts as band, so small outlines
// can be picked anywhere inside.
bool onBand(const QRectF& r, QPointF p, double outer, double inner) {
    return inside(inset(r, -outer), p) && !inside(inset(r, inner), p);
}

}  // namespace

// Arrows and lines use at least 9.6 × unit as their width: at size 1 and unit 1 the stroke is 3,
// but the frame grows by 4.8 on each side. The last case takes the shapes that hold a rect; a new
// shape without one needs its own case here.
std::optional<QRectF> bounds(const Mark& mark, double unit) {
    const double lw = lineWidth(mark, unit);
    return std::visit(
        Cases{
            [&](const shape::Arrow& s) { return around({s.from, s.to}, std::max(lw, 9.6 * unit) / 2); },
            [&](const shape::Line& s) { return around({s.from, s.to}, std::max(lw, 9.6 * unit) / 2); },
            [&](const shape::Pen& s) { return around(s.points, lw / 2); },
            [&](const shape::Marker& s) { return around(s.points, markerWidth(mark, unit) / 2); },
            [&](const shape::Text& s) -> std::optional<QRectF> {
                const TextAttrs a = textAttrs(mark, unit);
                return QRectF(s.at, textShape(s.string, a.font, a.size).size);
            },
            [&](const shape::Number& s) -> std::optional<QRectF> {
                const double r = numberRadius(mark, unit);
                return QRectF(s.center.x() - r, s.center.y() - r, 2 * r, 2 * r);
            },
            [](const auto& area) -> std::optional<QRectF> { return area.rect.normalized(); },
        },
        mark.shape);
}

double segDist(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // When both ends coincide, q stays at a and the division by zero is avoided.
    QPointF q = a;
    if (len2 > 0) {
        // The clamp keeps q on the segment. For a = (0, 0), b = (10, 0) and p = (13, 4), t goes
        // from 1.3 to 1, q is (10, 0) and the distance is 5.
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0);
        q = a + t * d;
    }
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

bool hits(const Mark& mark, QPointF p, double unit, double slop, bool strict) {
    const double lw = lineWidth(mark, unit);
    auto outlined = [&](const QRectF& rect) {
        const QRectF r = rect.normalized();
        // The band runs from slop outside the edge to the line width plus slop inside it. With a
        // line of 3 and a slop of 5 that is 5 out and 8 in, so a box less than 16 wide is band
        // throughout.
        return strict ? onBand(r, p, slop, lw + slop) : inside(inset(r, -slop), p);
    };
    return std::visit(
        Cases{
            [&](const shape::Arrow& s) { return segDist(p, s.from, s.to) <= lw / 2 + slop; },
            [&](const shape::Line& s) { return segDist(p, s.from, s.to) <= lw / 2 + slop; },
            [&](const shape::Box& s) { return outlined(s.rect); },
            [&](const shape::Oval& s) { return outlined(s.rect); },
            [&](const shape::Pen& s) { return nearStroke(s.points, p, lw / 2 + slop); },
            [&](const shape::Marker& s) { return nearStroke(s.points, p, markerWidth(mark, unit) / 2 + slop); },
            [&](const shape::Spot& s) {
                const QRectF r = s.rect.normalized();
                return strict ? onBand(r, p, slop, slop) : inside(r, p);
            },
            [&](const auto&) {
                // Fills, texts, numbers, mosaics and blurs are tested by their frame, with the
                // same result in both passes. A number is therefore hit in the corners of its
                // square as well.
                const auto b = bounds(mark, unit);
                return b && inside(inset(*b, -slop), p);
            },
        },
        mark.shape);
}

// Works on a copy and leaves the given mark alone. Areas are translated without normalising, so a
// negative size is kept.
Mark moved(const Mark& mark, double dx, double dy) {
    const QPointF d(dx, dy);
    Mark out = mark;
    std::visit(Cases{
                   [&](shape::Arrow& s) { s.from += d, s.to += d; },
                   [&](shape::Line& s) { s.from += d, s.to += d; },
                   [&](shape::Pen& s) { for (QPointF& q : s.points) q += d; },
                   [&](shape::Marker& s) { for (QPointF& q : s.points) q += d; },
                   [&](shape::Text& s) { s.at += d; },
                   [&](shape::Number& s) { s.center += d; },
                   [&](auto& area) { area.rect.translate(d); },
               },
               out.shape);
    return out;
}

std::optional<int> hitIndex(const std::vector<Mark>& marks, QPointF p, double unit, double viewScale) {
    // At a view scale of 0.5 the slop is 10 picture pixels, at 2 it is 2.5. The scale must not be
    // zero.
    const double slop = 5 / viewScale;
    // The strict pass covers the whole list before the loose one starts. A text beneath a large
    // box can thus be picked through the box's interior, while a click on empty interior still
    // finds the box in the second pass.
    for (bool strict : {true, false})
        for (int i = int(marks.size()) - 1; i >= 0; --i)
            if (hits(marks[i], p, unit, slop, strict)) return i;
    return std::nullopt;
}

}  // namespace Annotate
