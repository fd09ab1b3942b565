#pragma once
// Turns a picture and its marks into pixels: the per-size constants of every
// mark, text, freehand smoothing, the three drawing passes, the scene with
// its backdrop (shared by the canvas and by exports) and PNG encoding.
// Everything here is a pure function of its arguments apart from the
// optional cache, and safe on any thread.
#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <vector>

#include "editor/backdrop.h"
#include "editor/mark.h"

class HideCache;

namespace Annotate {

QColor color(const Mark& mark);
// Drawn on top of a mark colour (number digits and ring): ink on yellow and white.
QColor onColor(const Mark& mark);

double lineWidth(const Mark& mark, double unit);
double markerWidth(const Mark& mark, double unit);
double fontSize(const Mark& mark, double unit);
double numberRadius(const Mark& mark, double unit);
// The digits of `n` on a disc of `radius`: larger for a single digit.
double numberFontSize(int n, double radius);

struct TextAttrs {
    QFont font;            // family and weight; the size is `size`
    double size = 0;       // pixels
    QColor foreground;
    QColor outline;
    double outlineWidth;   // negative: percent of the size, glyphs filled and outlined
};

TextAttrs textAttrs(const Mark& mark, double unit);

// One line of text as outlines, with the top-left corner of its text box at
// the origin, and the box's measured size.
struct TextShape {
    QPainterPath path;
    QSizeF size;
};
TextShape textShape(const QString& text, const QFont& font, double size);
// Bold system font with tabular digits for numbered discs.
QFont digitFont();

QPainterPath smoothPath(const std::vector<QPointF>& points);

struct Layout {
    QSizeF size;   // the picture with its margin
    QRectF image;  // where the picture lies in it
};
Layout layout(const QImage& picture, const Backdrop& backdrop, double unit);
// The rounded outline of the picture when the backdrop rounds it.
std::optional<QPainterPath> imageClip(const QImage& picture, const Backdrop& backdrop, double unit);

// A transparent premultiplied RGBA bitmap in `space` (sRGB when it is not
// usable); none when it cannot be allocated.
std::optional<QImage> bitmap(int width, int height, const QColorSpace& space);
// Draws the picture upright, scaled to fill `rect`, with the painter's
// interpolation; only inside `clip` when one is given.
void put(const QImage& picture, const QRectF& rect, QPainter& p, const QPainterPath* clip = nullptr);

// Hidden areas, then the spotlight, then every other mark in list order.
void draw(const std::vector<Mark>& marks, const QImage& base, double unit, QPainter& p, HideCache* cache,
          const std::optional<QPainterPath>& clip);
// Backdrop, picture (`shown`, a possibly reduced copy of `base`) and marks,
// in picture pixels. `shadowScale` is the device pixels per picture pixel,
// since shadows are measured on the device.
void drawScene(const QImage& base, const QImage& shown, const std::vector<Mark>& marks, const Backdrop& backdrop,
               double unit, QPainter& p, HideCache* cache, double shadowScale = 1);
// The finished picture at full resolution; none when it cannot be allocated.
std::optional<QImage> render(const QImage& base, const std::vector<Mark>& marks, const Backdrop& backdrop,
                             double unit);
std::optional<QImage> flatten(const QImage& base, const std::vector<Mark>& marks, double unit);
// PNG at 72 × max(unit, 1) dpi.
std::optional<QByteArray> png(const QImage& picture, double unit);

}  // namespace Annotate
