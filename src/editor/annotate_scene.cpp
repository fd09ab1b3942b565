// The scene (backdrop, picture, marks) shared by the canvas and by exports.
#include <QLinearGradient>
#include <algorithm>
#include <climits>

#include "editor/annotate.h"
#include "editor/hide_cache.h"
#include "editor/palettes.h"
#include "platform/blur.h"
#include "platform/image.h"

namespace Annotate {

Layout layout(const QImage& picture, const Backdrop& backdrop, double unit) {
    const double e = backdrop.padPx(unit);
    return {QSizeF(picture.width() + 2 * e, picture.height() + 2 * e), QRectF(e, e, picture.width(), picture.height())};
}

std::optional<QPainterPath> imageClip(const QImage& picture, const Backdrop& backdrop, double unit) {
    if (!backdrop.on || !backdrop.round) return std::nullopt;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, picture.width(), picture.height()), 10 * unit, 10 * unit);
    return path;
}

std::optional<QImage> bitmap(int width, int height, const QColorSpace& space) {
    if (width <= 0 || height <= 0) return std::nullopt;
    QImage img = platform::blur::transparentLayer(QSize(width, height));
    if (img.isNull()) return std::nullopt;
    img.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return img;
}

void put(const QImage& picture, const QRectF& rect, QPainter& p, const QPainterPath* clip) {
    if (picture.isNull() || rect.isEmpty()) return;
    if (clip && clip->contains(rect)) clip = nullptr;  // most areas lie clear of the rounded corners
    if (!clip) {
        // Axis-aligned: antialiasing would only send the image down Qt's slow path.
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawImage(rect, picture);
        p.restore();
        return;
    }
    // A textured fill rather than a clip: the rounded edge stays antialiased.
    QBrush brush(picture);
    brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y())
                           .scale(rect.width() / picture.width(), rect.height() / picture.height()));
    QPainterPath area;
    area.addRect(rect);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(area.intersected(*clip), brush);
    p.restore();
}

namespace {

// The shown picture at the view's device resolution, kept for the next
// repaint: the canvas repaints on every mouse movement, and resampling the
// whole picture each time would cost more than everything else on screen.
QImage deviceCopy(const QImage& shown, const QSize& size) {
    thread_local struct {
        qint64 key = 0;
        QSize size;
        QImage image;
    } last;
    if (last.key != shown.cacheKey() || last.size != size)
        last = {shown.cacheKey(), size, shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
    return last.image;
}

// Draws the picture into (0, 0, w, h): resampled once to the device when the
// view scales it, else directly.
void putPicture(const QImage& shown, const QRectF& rect, QPainter& p, const std::optional<QPainterPath>& clip) {
    const QTransform toDevice = p.deviceTransform();
    const QRect device = toDevice.mapRect(rect).toRect();
    // Enlarged (a zoomed-in view), the painter scales only what is exposed;
    // a copy at the device's size would be many times the picture.
    if (toDevice.type() > QTransform::TxScale || device.size() == shown.size() || device.isEmpty() ||
        device.width() > shown.width()) {
        put(shown, rect, p, clip ? &*clip : nullptr);
        return;
    }
    const QImage copy = deviceCopy(shown, device.size());
    p.save();
    if (clip) p.setClipPath(*clip, Qt::IntersectClip);  // Qt's raster clip paths are antialiased
    const QTransform ratio = p.worldTransform().inverted() * toDevice;
    p.setWorldTransform(ratio.inverted());  // device pixels from here
    p.drawImage(device.topLeft(), copy);
    p.restore();
}

}  // namespace

namespace {

// The margin's gradient and the shadow cast by a white shape under the
// picture (only the shadow shows around it), in canvas coordinates.
void paintBackdrop(QPainter& p, const QSizeF& picture, const Backdrop& backdrop, double e, double unit,
                   double shadowScale, const std::optional<QPainterPath>& clip) {
    const QRectF canvas(0, 0, picture.width() + 2 * e, picture.height() + 2 * e);
    const auto& fills = backdropFills();
    const auto& colors = fills[std::clamp(backdrop.fill, 0, int(fills.size()) - 1)].colors;
    if (colors.size() >= 2) {
        QLinearGradient g(QPointF(0, 0), QPointF(0.35 * canvas.width(), canvas.height()));
        g.setColorAt(0, colors[0]);
        g.setColorAt(1, colors[1]);
        g.setSpread(QGradient::PadSpread);  // extended before the start and after the end
        p.fillRect(canvas, g);
    }
    if (!backdrop.shadow) return;
    p.save();
    p.translate(e, e);
    QPainterPath shape;
    if (clip) shape = *clip;
    else shape.addRect(QRectF(QPointF(0, 0), picture));
    QColor ink = inkColor();
    ink.setAlphaF(0.38f);
    auto white = [&](QPainter& sp) {
        sp.save();
        sp.setRenderHint(QPainter::Antialiasing, true);
        sp.fillPath(shape, Qt::white);
        sp.restore();
    };
    platform::blur::paintShadow(p, QRectF(QPointF(0, 0), picture), white,
                                platform::blur::Shadow{QPointF(0, 8 * unit * shadowScale), 28 * unit * shadowScale, ink});
    white(p);
    p.restore();
}

}  // namespace

void drawScene(const QImage& base, const QImage& shown, const std::vector<Mark>& marks, const Backdrop& backdrop,
               double unit, QPainter& p, HideCache* cache, double shadowScale) {
    const double e = backdrop.padPx(unit);
    const double w = base.width(), h = base.height();
    const QRectF canvas(0, 0, w + 2 * e, h + 2 * e);
    p.save();
    p.setClipRect(canvas, Qt::IntersectClip);
    const std::optional<QPainterPath> clip = imageClip(base, backdrop, unit);
    if (backdrop.on) {
        auto paint = [&](QPainter& bp) { paintBackdrop(bp, QSizeF(w, h), backdrop, e, unit, shadowScale, clip); };
        if (cache && p.device()) {
            // The same on every repaint of the canvas until the view changes.
            const QTransform t = p.deviceTransform();
            QString key = QStringLiteral("backdrop:");
            for (double v : {w, h, backdrop.pad, double(backdrop.fill), double(backdrop.round), double(backdrop.shadow),
                             unit, shadowScale, t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(),
                             double(p.device()->width()), double(p.device()->height())})
                key += QString::number(v, 'g', 17) + ',';
            platform::blur::compositeLayer(
                p, cache->sprite(key, [&] { return platform::blur::renderLayer(p, canvas, paint); }));
        } else {
            paint(p);
        }
    }
    p.save();
    p.translate(e, e);
    const QRectF picture(0, 0, w, h);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    putPicture(shown, picture, p, clip);
    p.restore();
    draw(marks, base, unit, p, cache, clip);
    p.restore();
    p.restore();
}

std::optional<QImage> render(const QImage& base, const std::vector<Mark>& marks, const Backdrop& backdrop,
                             double unit) {
    if (base.isNull()) return std::nullopt;
    const QSizeF size = layout(base, backdrop, unit).size;
    // Rows of 4-byte pixels must stay addressable with an int, as Qt's painter needs.
    if (!(size.width() <= INT_MAX / 4 && size.height() <= INT_MAX / 4)) return std::nullopt;
    // Past 4 GiB of pixels the allocation itself is the failure: refuse it
    // before asking, so no allocator is made to fail (or to abort, as a
    // checking one does).
    if (size.width() * size.height() * 4 > double(qint64(1) << 32)) return std::nullopt;
    auto out = bitmap(int(size.width()), int(size.height()), base.colorSpace());
    if (!out) return std::nullopt;
    {
        QPainter p(&*out);
        p.setRenderHint(QPainter::Antialiasing, true);
        drawScene(base, base, marks, backdrop, unit, p, nullptr, 1);
    }
    return out;
}

std::optional<QImage> flatten(const QImage& base, const std::vector<Mark>& marks, double unit) {
    return render(base, marks, Backdrop{}, unit);
}

std::optional<QByteArray> png(const QImage& picture, double unit) {
    return platform::image::encodePng(picture, 72 * std::max(unit, 1.0));
}

}  // namespace Annotate
