#include "platform/symbols.h"

#include <QPixmap>
#include <cmath>

#include "platform/symbols_pen.h"

namespace platform::symbols {

namespace {

const Glyph* find(const QString& name) {
    for (const Glyph& g : glyphs())
        if (name == QLatin1String(g.name)) return &g;
    return nullptr;
}

// Stroke width per point of size: 1.6 pt at 14 pt semibold.
double strokePerPoint(Weight weight) {
    switch (weight) {
        case Weight::regular: return 0.085;
        case Weight::medium: return 0.1;
        case Weight::semibold: return 0.1143;
        case Weight::bold: return 0.135;
    }
    return 0.1143;
}

}  // namespace

bool known(const QString& name) { return find(name) != nullptr; }

QStringList names() {
    QStringList out;
    for (const Glyph& g : glyphs()) out << QString::fromLatin1(g.name);
    return out;
}

int side(double pointSize, double scale) {
    if (!(pointSize > 0) || !(scale > 0) || !std::isfinite(pointSize * scale)) return 0;
    // The tiny epsilon keeps 16.8 × 2.0 from rounding up to an extra pixel.
    return static_cast<int>(std::ceil(std::ceil(pointSize * 1.2 - 1e-9) * scale - 1e-9));
}

QImage image(const QString& name, double pointSize, Weight weight, const QColor& color, double scale) {
    const Glyph* glyph = find(name);
    const int px = side(pointSize, scale);
    if (!glyph || px <= 0 || px > 4096) return {};

    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        Pen pen(painter, px, pointSize * scale / 21.0, strokePerPoint(weight) * pointSize * scale);
        glyph->draw(pen);
        // The glyph was drawn as coverage only; one fill gives every pixel
        // exactly the tint, scaled by its coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(out.rect(), color);
    }
    out.setDevicePixelRatio(scale);
    return out;
}

QIcon icon(const QString& name, double pointSize, Weight weight, const QColor& color) {
    QImage one = image(name, pointSize, weight, color, 1.0);
    if (one.isNull()) return {};
    QIcon out;
    out.addPixmap(QPixmap::fromImage(one));
    out.addPixmap(QPixmap::fromImage(image(name, pointSize, weight, color, 2.0)));
    return out;
}

}  // namespace platform::symbols
