#pragma once
// How a symbol is drawn: on a 24-unit design square (y down, centre 12,12;
// 21 units make one point, glyphs span about 2…22) into a coverage mask. Everything paints the same opaque colour, so the tint is applied
// once at the end and overlapping strokes never darken.
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <initializer_list>
#include <span>

namespace platform::symbols {

class Pen {
public:
    // `unitPx` pixels per design unit, `strokePx` the weight's stroke width.
    Pen(QPainter& painter, double sidePx, double unitPx, double strokePx);

    // The stroke width in design units, for glyphs that size parts by it.
    double width() const { return stroke_ / unit_; }
    // False below a pixel per unit (14 pt at 1×), where fine inner detail
    // would only blur; such glyphs draw a simpler form there.
    bool roomy() const { return unit_ >= 1.0; }
    // Applied in design units before anything else (mirrors, rotations).
    void setTransform(const QTransform& t) { transform_ = t; }

    // Round caps and joins; `scale` thins or thickens this one stroke.
    void stroke(const QPainterPath& path, double scale = 1.0) const;
    // The area with its outline stroked too, so corners round like the
    // line glyphs and a heavier weight grows the shape.
    void fill(const QPainterPath& path) const;
    // A small round spot (the point of "!" and "?"), radius in units.
    void dot(QPointF at, double radius) const;
    // Clears the area and a `margin` (units) around it: cut-outs and the
    // gap where one outline passes behind another.
    void cut(const QPainterPath& path, double margin) const;

private:
    QPainterPath toPixels(const QPainterPath& units) const;
    double snap(double v, double centre) const;

    QPainter& painter_;
    double unit_;
    double stroke_;
    double grid_;     // 0 or 0.5: where stroke centres sit so edges stay sharp
    QPointF centre_;  // the design centre in pixels, on the stroke grid
    QTransform transform_;
};

// Paths in design units.
QPainterPath line(double x1, double y1, double x2, double y2);
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false);
// A closed polygon whose corners are rounded with `radius` (clamped to half
// the shorter neighbouring edge).
QPainterPath roundedPolygon(std::initializer_list<QPointF> points, double radius);
QPainterPath roundedRect(double x1, double y1, double x2, double y2, double radius);
QPainterPath circle(double cx, double cy, double r);
// Degrees as on a clock face seen by Qt: 0 at three o'clock, positive
// counter-clockwise on screen.
QPainterPath arc(double cx, double cy, double r, double startDeg, double sweepDeg);
// Two arms meeting at `tip`, opening backwards from `direction`.
QPainterPath arrowHead(QPointF tip, QPointF direction, double length, double halfAngleDeg = 45);

struct Glyph {
    const char* name;
    void (*draw)(Pen&);
};
// Every symbol, in the order names() lists them.
std::span<const Glyph> glyphs();

}  // namespace platform::symbols
