// Per-size constants, colours, text and stroke smoothing.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <array>

#include "editor/annotate.h"
#include "editor/palettes.h"

namespace Annotate {
namespace {

double bySize(const Mark& mark, const std::array<double, 3>& table, double unit) {
    return table[std::clamp(mark.size, 0, 2)] * unit;
}

// Outlines are made at one large size and scaled: unhinted outlines scale
// exactly, so any fractional size (a disc of radius 14.95) stays true.
constexpr int kReferencePx = 256;

QStringList families() {
    // The desktop's own face for Latin text, Noto Sans CJK for Japanese.
    return {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), QStringLiteral("Noto Sans CJK JP")};
}

QFont boldFont(const QStringList& faces) {
    QFont f;
    f.setFamilies(faces);
    f.setBold(true);
    f.setPixelSize(kReferencePx);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

}  // namespace

QColor color(const Mark& mark) {
    const auto& colors = markColors();
    return colors[std::clamp(mark.color, 0, int(colors.size()) - 1)].color;
}

QColor onColor(const Mark& mark) { return mark.color == 2 || mark.color == 6 ? inkColor() : QColor(Qt::white); }

double lineWidth(const Mark& mark, double unit) { return bySize(mark, {2, 3, 5}, unit); }
double markerWidth(const Mark& mark, double unit) { return bySize(mark, {12, 18, 26}, unit); }
double fontSize(const Mark& mark, double unit) { return bySize(mark, {14, 20, 30}, unit); }
double numberRadius(const Mark& mark, double unit) { return bySize(mark, {10, 13, 17}, unit); }
double numberFontSize(int n, double radius) { return radius * (n < 10 ? 1.15 : 0.95); }

TextAttrs textAttrs(const Mark& mark, double unit) {
    return {boldFont(families()), fontSize(mark, unit), color(mark),
            mark.color == 6 ? inkColor() : QColor(Qt::white), -3};
}

QFont digitFont() {
    // DejaVu Sans has tabular digits; the desktop's face comes first when it differs.
    QStringList faces = families();
    faces.insert(1, QStringLiteral("DejaVu Sans"));
    return boldFont(faces);
}

TextShape textShape(const QString& text, const QFont& font, double size) {
    QFont f = font;
    f.setPixelSize(kReferencePx);
    const QFontMetricsF fm(f);
    TextShape shape;
    shape.path.addText(0, fm.ascent(), f, text);
    const double k = size / kReferencePx;
    shape.path = QTransform::fromScale(k, k).map(shape.path);
    shape.size = QSizeF(fm.horizontalAdvance(text), fm.ascent() + fm.descent()) * k;
    return shape;
}

QPainterPath smoothPath(const std::vector<QPointF>& points) {
    QPainterPath path;
    const size_t n = points.size();
    if (n == 0) return path;
    path.moveTo(points[0]);
    if (n == 1) {
        // A zero-length segment: the round cap shows it as a dot.
        path.lineTo(points[0]);
        return path;
    }
    for (size_t i = 1; i + 1 < n; ++i) path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points[n - 1]);
    return path;
}

}  // namespace Annotate
