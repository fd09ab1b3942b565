#pragma once
// Mosaic and blur pictures: made from the full-resolution base, drawn back
// over their area by the renderer (mosaic without interpolation).
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

#include "editor/mark.h"

namespace Annotate {

// Block size in whole pixels.
int hideBlock(const Mark& mark, double unit);

// The rectangle normalised, grown outward to whole pixels and clipped to `size`.
QRectF hideRect(const QRectF& rect, const QSize& size);

// The area shrunk to one pixel per block; none outside the picture.
std::optional<QImage> pixelate(const QImage& picture, const QRectF& rect, int block);
// The shrunk area enlarged smoothly and blurred (sigma 0.6 × block, edges
// clamped so it does not fade out); the size of the area.
std::optional<QImage> blurred(const QImage& picture, const QRectF& rect, int block);

// "m(10.0, 20.0, 30.0, 40.0)8": kind, area (r as from hideRect) and block.
QString hideKey(bool blur, const QRectF& r, int block);

}  // namespace Annotate
