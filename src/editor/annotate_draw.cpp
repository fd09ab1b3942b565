// The three passes of draw(): hidden areas, spotlight, everything else.
#include <cmath>

#include "editor/annotate.h"
#include "editor/cases.h"
#include "editor/hide.h"
#include "editor/hide_cache.h"
#include "editor/hit_test.h"
#include "platform/blur.h"

namespace Annotate {
namespace {

// Each area is computed from the untouched base picture, not from what the painter already holds,
// so where two areas overlap the later mark simply covers the earlier one.
void hiddenAreas(const std::vector<Mark>& marks, const QImage& base, double unit, QPainter& p, HideCache* cache,
                 const std::optional<QPainterPath>& clip) {
    for (const Mark& mark : marks) {
        const auto* mosaic = std::get_if<shape::Mosaic>(&mark.shape);
        const auto* blur = std::get_if<shape::Blur>(&mark.shape);
        if (!mosaic && !blur) continue;
        const QRectF r = hideRect(mosaic ? mosaic->rect : blur->rect, base.size());
        // Areas under one pixel in either direction have nothing to show.
        if (r.width() < 1 || r.height() < 1) continue;
        const int block = hideBlock(mark, unit);
        auto make = [&]() { return blur ? blurred(base, r, block) : pixelate(base, r, block); };
        // The key carries the kind, rectangle and block size, the values besides the base picture
        // that determine the result. Without a cache the area is computed on every call.
        const std::optional<QImage> hide = cache ? cache->get(hideKey(blur, r, block), make) : make();
        if (!hide) continue;
        p.save();
        // The mosaic's small picture is enlarged into visible square blocks.
        p.setRenderHint(QPainter::SmoothPixmapTransform, blur != nullptr);
        put(*hide, r, p, clip ? &*clip : nullptr);
        p.restore();
    }
}

void spotlight(const std::vector<Mark>& marks, const QImage& base, double unit, QPainter& p,
               const std::optional<QPainterPath>& clip) {
    QPainterPath spots;
    spots.setFillRule(Qt::WindingFill);
    bool any = false;
    for (const Mark& mark : marks) {
        if (const auto* s = std::get_if<shape::Spot>(&mark.shape)) {
            QPainterPath one;
            one.addRoundedRect(s->rect.normalized(), 6 * unit, 6 * unit);
            // United rather than merely added, so that overlapping spots form one outline for the
            // subtraction below.
            spots = spots.united(one);
            any = true;
        }
    }
    // Without this, a picture with no spotlight would be darkened all over.
    if (!any) return;
    QPainterPath area;
    // With rounded corners the dimming stops at the picture's outline and does not spill onto the
    // backdrop.
    if (clip) area = *clip;
    else area.addRect(0, 0, base.width(), base.height());
    // One fill of the area minus the union: overlapping spots darken nothing twice.
    p.fillPath(area.subtracted(spots), QColor(0, 0, 0, qRound(0.55 * 255)));
}

// Draws a shaft and a filled triangular head whose sides open 0.45 radians to either side of the
// shaft. Tail and tip closer than one pixel draw nothing, since they give no usable direction.
void arrow(QPainter& p, QPointF tail, QPointF tip, double lw, double unit, const QColor& c) {
    const double len = std::hypot(tip.x() - tail.x(), tip.y() - tail.y());
    if (len <= 1) return;
    const double a = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
    // The head grows with the line but takes at most 60% of the arrow. With unit 1 and a line of 4
    // it is 18 long; on an arrow of length 20 it shrinks to 12.
    const double head = std::min((2 * lw / unit + 10) * unit, 0.6 * len);
    p.setPen(QPen(c, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft ends inside the head, 0.8 of its length behind the tip, so that the round cap does
    // not stick out past the point.
    p.drawLine(tail, tip - head * 0.8 * QPointF(std::cos(a), std::sin(a)));
    QPainterPath tri;
    tri.moveTo(tip);
    tri.lineTo(tip - head * QPointF(std::cos(a - 0.45), std::sin(a - 0.45)));
    tri.lineTo(tip - head * QPointF(std::cos(a + 0.45), std::sin(a + 0.45)));
    tri.closeSubpath();
    p.fillPath(tri, c);
}

void text(QPainter& p, const shape::Text& t, const TextAttrs& attrs) {
    const TextShape s = textShape(t.string, attrs.font, attrs.size);
    const QPainterPath path = s.path.translated(t.at);
    p.fillPath(path, attrs.foreground);
    // Filled, then outlined on top, the outline centred on the glyph edges.
    p.strokePath(path, QPen(attrs.outline, -attrs.outlineWidth / 100 * attrs.size, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
}

void number(QPainter& p, const shape::Number& num, const Mark& mark, double unit) {
    const double r = numberRadius(mark, unit);
    const QPointF c = num.center;
    const QRectF disc(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath d;
    d.addEllipse(disc);
    p.fillPath(d, color(mark));
    QColor ring = onColor(mark);
    ring.setAlphaF(0.9f);
    // Half the ring's width of 1.5 units, so the ring's outer edge meets the edge of the disc
    // instead of widening it.
    const double inset = 0.75 * unit;
    p.setPen(QPen(ring, 1.5 * unit));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    const TextShape digits = textShape(QString::number(num.n), digitFont(), numberFontSize(num.n, r));
    // Centres the measured text box, not the ink of the digits.
    const QPointF at(c.x() - digits.size.width() / 2, c.y() - digits.size.height() / 2);
    p.fillPath(digits.path.translated(at), onColor(mark));
}

// Draws one mark of pass 3; the highlighter only as the opaque stroke that
// its layer holds (see drawMark).
void paintMark(QPainter& p, const Mark& m, double unit) {
    const QColor c = color(m);
    const double lw = lineWidth(m, unit);
    const QPen pen(c, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto strokeOnly = [&](const QPainterPath& path) { p.strokePath(path, pen); };
    auto strokeSmooth = [&](const QPainterPath& path) {
        // A smoothed path whose points all coincide has an empty box and becomes a dot as wide as
        // the line. A path with no elements goes to the stroker, which draws nothing.
        const QRectF b = path.controlPointRect();
        if (path.elementCount() == 0 || b.width() > 0 || b.height() > 0) return strokeOnly(path);
        // Qt's stroker drops zero-length segments; the round cap would show a dot.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(b.center(), lw / 2, lw / 2);
    };
    // std::visit needs a branch for every kind of shape, so the kinds painted in the earlier
    // passes have empty ones here.
    std::visit(Cases{
                   [&](const shape::Arrow& s) { arrow(p, s.from, s.to, lw, unit, c); },
                   [&](const shape::Line& s) {
                       p.setPen(pen);
                       p.drawLine(s.from, s.to);
                   },
                   [&](const shape::Box& s) {
                       QPainterPath path;
                       path.addRoundedRect(s.rect.normalized(), 3 * unit, 3 * unit);
                       strokeOnly(path);
                   },
                   [&](const shape::Fill& s) {
                       QPainterPath path;
                       path.addRoundedRect(s.rect.normalized(), 3 * unit, 3 * unit);
                       p.fillPath(path, c);
                   },
                   [&](const shape::Oval& s) {
                       QPainterPath path;
                       path.addEllipse(s.rect.normalized());
                       strokeOnly(path);
                   },
                   [&](const shape::Pen& s) { strokeSmooth(smoothPath(s.points)); },
                   [&](const shape::Marker& s) {
                       // Flat caps end the highlighter exactly at its first and last points. The
                       // colour is opaque here; drawMark() makes the finished stroke translucent.
                       p.strokePath(smoothPath(s.points), QPen(c, markerWidth(m, unit), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
                   },
                   [&](const shape::Text& s) { text(p, s, textAttrs(m, unit)); },
                   [&](const shape::Number& s) { number(p, s, m, unit); },
                   [](const shape::Mosaic&) {},
                   [](const shape::Blur&) {},
                   [](const shape::Spot&) {},
               },
               m.shape);
}

bool isMarker(const Mark& m) { return std::holds_alternative<shape::Marker>(m.shape); }

// Everything a mark can paint: its bounds with room for arrow heads, text
// outlines and caps.
QRectF reach(const Mark& m, double unit) {
    const auto b = bounds(m, unit);
    // With unit 1 and a line of 4 the pad is 28 on each side, and text adds its font size. An
    // arrow head reaches less than half its length sideways, about 8 for a head of 18, so it fits.
    const double pad = 24 * unit + lineWidth(m, unit) + (std::holds_alternative<shape::Text>(m.shape) ? fontSize(m, unit) : 0);
    // A mark without bounds yields an empty rectangle.
    return b ? b->adjusted(-pad, -pad, pad, pad) : QRectF();
}

// The mark and the device placement in full: equal keys draw equal pixels.
QString spriteKey(const Mark& m, double unit, const QPainter& p) {
    QString k;
    // Seventeen significant digits tell any two doubles apart, so even a tiny move gives a new
    // key.
    auto num = [&](double v) { k += QString::number(v, 'g', 17) + ','; };
    auto pt = [&](QPointF q) { num(q.x()), num(q.y()); };
    // The kind comes first, since a box and an oval with the same rectangle would otherwise share
    // a key.
    k += QString::number(m.shape.index()) + ':';
    std::visit(Cases{
                   [&](const shape::Text& s) { pt(s.at), k += s.string + QChar(0); },
                   [&](const shape::Number& s) { pt(s.center), k += QString::number(s.n) + ','; },
                   [&](const auto& s) {
                       // Shapes are told apart by their fields at compile time: a rectangle, a
                       // list of points, or else two ends. A new field that changes the drawing
                       // must be added to the key, or an outdated sprite could be reused.
                       if constexpr (requires { s.rect; }) num(s.rect.x()), num(s.rect.y()), num(s.rect.width()), num(s.rect.height());
                       else if constexpr (requires { s.points; }) for (QPointF q : s.points) pt(q);
                       else pt(s.from), pt(s.to);
                   },
               },
               m.shape);
    const QTransform t = p.deviceTransform();
    // Sprites are made for one device placement, so zooming, scrolling or resizing the device
    // changes the key as well.
    for (double v : {double(m.color), double(m.size), unit, t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(),
                     double(p.device()->width()), double(p.device()->height())})
        num(v);
    return k;
}

// Paints one mark through a cached layer when there is a cache, else through a temporary layer for
// the highlighter and directly for the rest. Opacity and blend mode are applied when the layer is
// composited, so the sprite itself holds the opaque mark.
void drawMark(QPainter& p, const Mark& m, double unit, HideCache* cache) {
    auto paint = [&](QPainter& lp) {
        lp.setRenderHint(QPainter::Antialiasing, true);
        paintMark(lp, m, unit);
    };
    // One layer for the highlighter, so the stroke's overlaps are no darker than the rest.
    const double opacity = isMarker(m) ? 0.42 : 1.0;
    // Multiply keeps dark content readable under the highlighter. Over white, a colour channel of
    // 0 at opacity 0.42 leaves 0.58 of the brightness.
    const auto mode = isMarker(m) ? QPainter::CompositionMode_Multiply : QPainter::CompositionMode_SourceOver;
    if (cache && p.device()) {
        const QImage sprite = cache->sprite(spriteKey(m, unit, p), [&] {
            return platform::blur::renderLayer(p, reach(m, unit), paint);
        });
        platform::blur::compositeLayer(p, sprite, opacity, mode);
    } else if (isMarker(m)) {
        platform::blur::paintLayer(p, reach(m, unit), paint, opacity, mode);
    } else {
        paint(p);
    }
}

}  // namespace

// The passes outrank the list order: a mosaic added last still lies beneath an earlier arrow. The
// spotlight dims hidden areas too, but not the marks of the last pass. Those do not receive
// `clip`, so they may run across the picture's rounded corners.
void draw(const std::vector<Mark>& marks, const QImage& base, double unit, QPainter& p, HideCache* cache,
          const std::optional<QPainterPath>& clip) {
    hiddenAreas(marks, base, unit, p, cache, clip);
    spotlight(marks, base, unit, p, clip);
    for (const Mark& m : marks) {
        // Already painted above; going on would only build empty layers for them.
        if (std::holds_alternative<shape::Mosaic>(m.shape) || std::holds_alternative<shape::Blur>(m.shape) ||
            std::holds_alternative<shape::Spot>(m.shape))
            continue;
        // Marks change the pen, brush and render hints, which must not carry over to the next
        // mark.
        p.save();
        drawMark(p, m, unit, cache);
        p.restore();
    }
}

}  // namespace Annotate
