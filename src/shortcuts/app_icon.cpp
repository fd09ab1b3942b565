/*
 * Draws the icon in one design space and turns it into pixels for three uses. drawApp and the tray
 * image share cubeFaces and corners, so the block and its brackets keep the same construction in
 * both. png wraps drawApp in a margin and a shadow, and writeIconset calls it once per file and
 * stops at the first failure. MenuImage::image runs the stored draw function in black and
 * recolours the result, and icon repeats that for each pixel size.
 */
#include "shortcuts/app_icon.h"

#include <QDir>
#include <QFile>
#include <QPainterPath>

#include "platform/blur.h"
#include "platform/file_write.h"
#include "platform/image.h"

namespace AppIcon {
namespace {

constexpr uint32_t kBackground = 0xF5F4F0;
constexpr uint32_t kFaces = 0xF0E4D1;
constexpr uint32_t kEdges = 0x8A5A24;
constexpr uint32_t kBrackets = 0x1D1A15;

// Fills and outlines with the painter's current brush and pen. Closing the subpath gives the last
// edge a proper join instead of two loose caps.
void polygonPath(QPainter& p, const QPolygonF& poly) {
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    p.drawPath(path);
}

}  // namespace

// Takes 0xRRGGBB and ignores the top byte; 0x8A5A24 becomes (138, 90, 36), fully opaque.
QColor color(uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The block is 2s wide and 2s high, and the three faces meet at (cx, cy + s). For (50, 30, 17) it
// spans x 33 to 67 and y 30 to 64, meeting at (50, 47).
std::array<QPolygonF, 3> cubeFaces(double cx, double cy, double s) {
    return {
        QPolygonF({{cx, cy}, {cx + s, cy + s / 2}, {cx, cy + s}, {cx - s, cy + s / 2}}),
        QPolygonF({{cx - s, cy + s / 2}, {cx, cy + s}, {cx, cy + 2 * s}, {cx - s, cy + 1.5 * s}}),
        QPolygonF({{cx + s, cy + s / 2}, {cx, cy + s}, {cx, cy + 2 * s}, {cx + s, cy + 1.5 * s}}),
    };
}

void corners(QPainter& p, const QRectF& r, double length) {
    const double l = length;
    QPainterPath path;
    // Each moveTo opens a new subpath, so the four brackets stay unconnected within one path.
    auto bracket = [&](QPointF a, QPointF corner, QPointF b) {
        path.moveTo(a);
        path.lineTo(corner);
        path.lineTo(b);
    };
    // With the box at 18 and length 14 this bracket runs (32, 18), (18, 18), (18, 32). A length
    // over half a side would make neighbouring brackets overlap.
    bracket({r.left() + l, r.top()}, r.topLeft(), {r.left(), r.top() + l});
    bracket({r.right() - l, r.top()}, r.topRight(), {r.right(), r.top() + l});
    bracket({r.left() + l, r.bottom()}, r.bottomLeft(), {r.left(), r.bottom() - l});
    bracket({r.right() - l, r.bottom()}, r.bottomRight(), {r.right(), r.bottom() - l});
    // Callers still have a brush set; drawPath would fill each open bracket as a triangle,
    // strokePath only draws the line.
    p.strokePath(path, p.pen());
}

void drawApp(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(0, 0, 100, 100), 22.5, 22.5);
    p.fillPath(bg, color(kBackground));
    p.setPen(QPen(color(kEdges), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color(kFaces));
    for (const QPolygonF& face : cubeFaces(50, 30, 17)) polygonPath(p, face);
    p.setPen(QPen(color(kBrackets), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    corners(p, QRectF(18, 18, 64, 64), 14);
    p.restore();
}

std::optional<QByteArray> png(int size) {
    if (size <= 0) return std::nullopt;
    QImage img = platform::image::bitmap(size, size);
    if (img.isNull()) return std::nullopt;
    {
        // The enclosing block ends the painter before the image is encoded.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The art takes 824 of every 1024 pixels. At size 1024, m is 100 and k is 8.24, so it
        // spans 100 to 924 across and, raised by the 0.9, 90 to 914 down.
        const double m = 100.0 * size / 1024;
        const double k = 824.0 * size / 1024 / 100;
        // The icon casts its shadow as a whole, not face by face.
        platform::blur::paintLayer(
            p, QRectF(0, 0, size, size),
            [&](QPainter& lp) {
                // Translating before scaling keeps the margin in pixels rather than in design
                // units.
                lp.translate(m, 0.9 * m);
                lp.scale(k, k);
                drawApp(lp);
            },
            1.0, QPainter::CompositionMode_SourceOver,
            platform::blur::Shadow{QPointF(0, 0.01 * size), 0.02 * size, QColor(0, 0, 0, qRound(0.3 * 255))});
    }
    return platform::image::encodePngQtDefault(img);
}

// Files written before a failure stay in place. `why` may be null.
bool writeIconset(const QString& directory, QString* why) {
    if (directory.isEmpty()) {
        if (why) *why = QStringLiteral("no directory given");
        return false;
    }
    QDir().mkpath(directory);  // it may exist already; a real failure shows when writing
    for (int n : {16, 32, 128, 256, 512}) {
        const QString base = QStringLiteral("%1/icon_%2x%2").arg(directory).arg(n);
        for (const auto& [path, px] : {std::pair{base + ".png", n}, std::pair{base + "@2x.png", 2 * n}}) {
            const auto bytes = png(px);
            if (!bytes) {
                if (why) *why = QStringLiteral("%1: encoding failed").arg(path);
                return false;
            }
            // Through a temporary name, so a full disk leaves no short icon behind.
            if (!platform::writeFileAtomically(path, *bytes, why)) return false;
        }
    }
    return true;
}

// `draw` must be set, since calling an empty std::function throws. A size that rounds to zero
// gives a null image.
QImage MenuImage::image(double scale, const QColor& ink) const {
    const int w = qRound(size.width() * scale), h = qRound(size.height() * scale);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    // A new QImage holds uninitialised memory, and the recolouring below relies on alpha being
    // zero wherever nothing is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    draw(p);
    // Recolour what was drawn black, keeping its coverage.
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), ink);
    return img;
}

// The scale comes from the width alone: at 18 points wide, 36 pixels means scale 2. The width must
// not be zero.
QIcon MenuImage::icon(const QColor& ink) const {
    QIcon icon;
    for (int px : {16, 18, 22, 24, 32, 36, 44, 48}) icon.addPixmap(QPixmap::fromImage(image(px / size.width(), ink)));
    return icon;
}

MenuImage menuImage() {
    MenuImage m;
    m.size = QSizeF(18, 18);
    m.description = QStringLiteral("きるねショット");
    m.draw = [](QPainter& p) {
        p.save();
        // Maps the 100-unit design space onto the 18 points of `size`.
        p.scale(0.18, 0.18);
        p.setBrush(Qt::black);
        p.setPen(QPen(Qt::black, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        corners(p, QRectF(6, 6, 88, 88), 24);
        p.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPolygonF& face : cubeFaces(50, 27, 19)) polygonPath(p, face);
        // Transparent lines cut the block's inner edges out of the solid shape.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Under Clear the pen's colour plays no part, only its coverage. It erases whatever lies
        // beneath, so this must run on a transparent surface of its own.
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath cut;
        // These points are the lower edges of the top face from cubeFaces(50, 27, 19), which meet
        // at (50, 46). The upright runs on to 70, past the bottom vertex at 65, to cut through the
        // outline too. Changing the block means changing these numbers.
        cut.moveTo(31, 36.5);
        cut.lineTo(50, 46);
        cut.lineTo(69, 36.5);
        cut.moveTo(50, 46);
        cut.lineTo(50, 70);
        p.drawPath(cut);
        p.restore();
    };
    return m;
}

// A grey of 127 is just under one half and gets white ink; 128 gets black.
QColor menuInk(const QColor& panelBackground) {
    return panelBackground.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace AppIcon
