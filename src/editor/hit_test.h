#pragma once
// Which mark lies under a point, the frame around a selected mark, and
// moving marks. Picture pixels throughout.
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "editor/mark.h"

namespace Annotate {

// None for a stroke without points.
std::optional<QRectF> bounds(const Mark& mark, double unit);
// Distance from p to the segment a–b.
double segDist(QPointF p, QPointF a, QPointF b);
// `slop` is the tolerance in picture pixels; `strict` tests only the band
// along the edges of outlined and spotlight rectangles.
bool hits(const Mark& mark, QPointF p, double unit, double slop, bool strict);
Mark moved(const Mark& mark, double dx, double dy);

// The mark a click at p selects: outlines, strokes and texts first (topmost
// wins), then the interiors of boxes, ovals and spots. The slop is 5 screen
// points at `viewScale` screen points per picture pixel.
std::optional<int> hitIndex(const std::vector<Mark>& marks, QPointF p, double unit, double viewScale);

}  // namespace Annotate
