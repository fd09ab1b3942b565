#pragma once
// Fast Gaussian blur and the layers built on it: drawing composited as a
// whole (one opacity and blend mode for everything in it) and soft shadows.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

namespace platform::blur {

// Gaussian blur with edges clamped, cropped back to the picture's size.
// Three box passes of matching variance per axis, on a reduced copy when the
// sigma is wide: linear in the area, whatever the sigma.
QImage gaussian(const QImage& picture, double sigma);

// Premultiplied ARGB resampling done here in the calling thread (Qt's own
// smooth scaling farms large images out to its thread pool, which costs more
// than it saves for areas of a few hundred pixels and stalls under load).
// `reduce` averages every source pixel under each new one; `enlarge` is
// bilinear with the edge pixels extended.
QImage reduce(const QImage& picture, const QSize& size);
QImage enlarge(const QImage& picture, const QSize& size);

// A transparent premultiplied ARGB image whose memory comes zeroed from the
// system: no fill pass over a large layer. Null when it cannot be allocated.
QImage transparentLayer(const QSize& size);

// A shadow as the desktop's 2-D services describe one: offset and blur in
// device pixels (they do not follow the painter's transform; y down), the
// blur being about twice the Gaussian's sigma.
struct Shadow {
    QPointF offset;
    double blur = 0;
    QColor color;
};

// Paints `paint` (in the painter's current coordinates) into a transparent
// layer covering `bounds`, then composites it onto `p`: its shadow first when
// one is given, then the layer at `opacity` with `mode`. The painter's clip
// applies to the composite, not inside the layer.
void paintLayer(QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint,
                double opacity = 1.0, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver,
                const std::optional<Shadow>& shadow = std::nullopt);

// The layer that paintLayer would composite, over all of the device that
// `bounds` covers (the painter's clip is left out, so that the layer can be
// kept and composited again on a later repaint at the same transform); its
// offset() is its device position. Null when nothing of it lies on the device.
QImage renderLayer(const QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint);
void compositeLayer(QPainter& p, const QImage& layer, double opacity = 1.0,
                    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// Paints only the shadow that `paint` would cast, for content that the
// caller then draws itself, opaquely, on top: where that content covers the
// device fully no shadow is drawn at all, so a large shape costs its rim.
void paintShadow(QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint, const Shadow& shadow);

}  // namespace platform::blur
