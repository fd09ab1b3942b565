#include "platform/symbols_pen.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace platform::symbols {

namespace {
constexpr double designCentre = 12.0;
}

Pen::Pen(QPainter& painter, double sidePx, double unitPx, double strokePx)
    : painter_(painter), unit_(unitPx), stroke_(strokePx) {
    // A stroke n + f pixels wide (0 ≤ f < 1) is sharpest with n whole pixels
    // covered and f split over both sides: odd n centres on a pixel, even n
    // on a pixel edge.
    grid_ = (static_cast<long>(std::floor(strokePx)) % 2 == 1) ? 0.5 : 0.0;
    double c = std::round(sidePx / 2 - grid_) + grid_;
    centre_ = QPointF(c, c);
}

double Pen::snap(double v, double centre) const {
    // Rounding about the centre keeps symmetric glyphs symmetric.
    return centre + std::round(v - centre);
}

QPainterPath Pen::toPixels(const QPainterPath& units) const {
    QTransform toPx = transform_ * QTransform::fromTranslate(-designCentre, -designCentre) *
                      QTransform::fromScale(unit_, unit_) * QTransform::fromTranslate(centre_.x(), centre_.y());
    QPainterPath px = toPx.map(units);
    // Each subpath is stretched so the extremes of its on-curve points land
    // on the stroke grid: straight edges, circle tops and line ends come out
    // sharp while the shape itself is only rescaled, never bent.
    const int n = px.elementCount();
    auto onCurve = [&](int i) {
        auto t = px.elementAt(i).type;
        return t == QPainterPath::MoveToElement || t == QPainterPath::LineToElement ||
               (t == QPainterPath::CurveToDataElement &&
                (i + 1 >= n || px.elementAt(i + 1).type != QPainterPath::CurveToDataElement));
    };
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && px.elementAt(end).type != QPainterPath::MoveToElement) ++end;
        constexpr double inf = std::numeric_limits<double>::infinity();
        double x1 = inf, y1 = inf, x2 = -inf, y2 = -inf;
        for (int i = start; i < end; ++i) {
            if (!onCurve(i)) continue;
            const auto e = px.elementAt(i);
            x1 = std::min(x1, e.x), x2 = std::max(x2, e.x), y1 = std::min(y1, e.y), y2 = std::max(y2, e.y);
        }
        auto axis = [this](double lo, double hi, double centre) {
            double a = snap(lo, centre), b = snap(hi, centre);
            if (b - a < 1 && hi - lo >= 0.5) b = a + 1;  // never flatten a small part
            double k = hi - lo > 1e-9 ? (b - a) / (hi - lo) : 1;
            return std::pair{k, a - lo * k};
        };
        auto [kx, dx] = axis(x1, x2, centre_.x());
        auto [ky, dy] = axis(y1, y2, centre_.y());
        for (int i = start; i < end; ++i) {
            const auto e = px.elementAt(i);
            px.setElementPositionAt(i, e.x * kx + dx, e.y * ky + dy);
        }
        start = end;
    }
    return px;
}

void Pen::stroke(const QPainterPath& path, double scale) const {
    painter_.strokePath(toPixels(path), QPen(Qt::black, stroke_ * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void Pen::fill(const QPainterPath& path) const {
    QPainterPath px = toPixels(path);
    // The outline sits on the stroke grid; growing the area by the nearest
    // whole number of pixels that fits that grid puts its straight edges on
    // pixel edges.
    const double grow = std::max(1.0, 2 * (std::round(stroke_ / 2 + grid_) - grid_));
    painter_.fillPath(px, Qt::black);
    painter_.strokePath(px, QPen(Qt::black, grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void Pen::dot(QPointF at, double radius) const {
    // Only the centre is snapped: a spot a pixel or two wide keeps its
    // round shape, centred on a pixel like the strokes around it.
    QPointF c = toPixels(QPainterPath(at)).elementAt(0);
    QPainterPath p;
    p.addEllipse(c, radius * unit_, radius * unit_);
    painter_.fillPath(p, Qt::black);
}

void Pen::cut(const QPainterPath& path, double margin) const {
    const auto mode = painter_.compositionMode();
    painter_.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath px = toPixels(path);
    painter_.fillPath(px, Qt::black);
    if (margin > 0)
        painter_.strokePath(px, QPen(Qt::black, 2 * margin * unit_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.setCompositionMode(mode);
}

QPainterPath line(double x1, double y1, double x2, double y2) {
    QPainterPath p(QPointF(x1, y1));
    p.lineTo(x2, y2);
    return p;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed) {
    QPainterPath p;
    for (const QPointF& pt : points) {
        if (p.elementCount() == 0) p.moveTo(pt);
        else p.lineTo(pt);
    }
    if (closed) p.closeSubpath();
    return p;
}

QPainterPath roundedPolygon(std::initializer_list<QPointF> points, double radius) {
    std::vector<QPointF> v(points);
    const size_t n = v.size();
    QPainterPath p;
    if (n < 3) return p;
    // Each corner becomes a quadratic from a point `r` before it to one `r`
    // after it, with the corner itself as control point.
    auto towards = [](QPointF from, QPointF to, double d) {
        QLineF l(from, to);
        return l.length() > 0 ? l.pointAt(d / l.length()) : from;
    };
    for (size_t i = 0; i < n; ++i) {
        QPointF prev = v[(i + n - 1) % n], cur = v[i], next = v[(i + 1) % n];
        double r = std::min({radius, QLineF(prev, cur).length() / 2, QLineF(cur, next).length() / 2});
        QPointF a = towards(cur, prev, r), b = towards(cur, next, r);
        if (i == 0) p.moveTo(a);
        else p.lineTo(a);
        p.quadTo(cur, b);
    }
    p.closeSubpath();
    return p;
}

QPainterPath roundedRect(double x1, double y1, double x2, double y2, double radius) {
    return roundedPolygon({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, radius);
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

QPainterPath arc(double cx, double cy, double r, double startDeg, double sweepDeg) {
    QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    QPainterPath p;
    p.arcMoveTo(box, startDeg);
    p.arcTo(box, startDeg, sweepDeg);
    return p;
}

QPainterPath arrowHead(QPointF tip, QPointF direction, double length, double halfAngleDeg) {
    QLineF back(tip, tip - direction);
    back.setLength(length);
    QLineF left = back, right = back;
    left.setAngle(back.angle() + halfAngleDeg);
    right.setAngle(back.angle() - halfAngleDeg);
    return polyline({left.p2(), tip, right.p2()});
}

}  // namespace platform::symbols
