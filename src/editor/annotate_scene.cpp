// The scene (backdrop, picture, marks) shared by the canvas and by exports.
#include <QLinearGradient>
#include <algorithm>

#include "editor/annotate.h"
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
    if (!clip) {
        p.drawImage(rect, picture);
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

void drawScene(const QImage& base, const QImage& shown, const std::vector<Mark>& marks, const Backdrop& backdrop,
               double unit, QPainter& p, HideCache* cache, double shadowScale) {
    const double e = backdrop.padPx(unit);
    const double w = base.width(), h = base.height();
    const QRectF canvas(0, 0, w + 2 * e, h + 2 * e);
    p.save();
    p.setClipRect(canvas, Qt::IntersectClip);
    std::optional<QPainterPath> clip;
    bool shadow = false;
    if (backdrop.on) {
        const auto& fills = backdropFills();
        const auto& colors = fills[std::clamp(backdrop.fill, 0, int(fills.size()) - 1)].colors;
        if (colors.size() >= 2) {
            QLinearGradient g(QPointF(0, 0), QPointF(0.35 * canvas.width(), canvas.height()));
            g.setColorAt(0, colors[0]);
            g.setColorAt(1, colors[1]);
            g.setSpread(QGradient::PadSpread);  // extended before the start and after the end
            p.fillRect(canvas, g);
        }
        clip = imageClip(base, backdrop, unit);
        shadow = backdrop.shadow;
    }
    p.save();
    p.translate(e, e);
    const QRectF picture(0, 0, w, h);
    if (shadow) {
        QPainterPath shape;
        if (clip) shape = *clip;
        else shape.addRect(picture);
        QColor ink = inkColor();
        ink.setAlphaF(0.38f);
        // Only the white shape's shadow shows: the picture covers the shape.
        platform::blur::paintLayer(
            p, picture,
            [&](QPainter& lp) {
                lp.setRenderHint(QPainter::Antialiasing, true);
                lp.fillPath(shape, Qt::white);
            },
            1.0, QPainter::CompositionMode_SourceOver,
            platform::blur::Shadow{QPointF(0, 8 * unit * shadowScale), 28 * unit * shadowScale, ink});
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    put(shown, picture, p, clip ? &*clip : nullptr);
    p.restore();
    draw(marks, base, unit, p, cache, clip);
    p.restore();
    p.restore();
}

std::optional<QImage> render(const QImage& base, const std::vector<Mark>& marks, const Backdrop& backdrop,
                             double unit) {
    if (base.isNull()) return std::nullopt;
    const QSizeF size = layout(base, backdrop, unit).size;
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
