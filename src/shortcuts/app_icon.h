#pragma once
// The application's own icons, drawn in code in a 100 × 100 design space
// (y down): the full-colour icon at any size, the icon set files, and the
// monochrome tray image.
#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace AppIcon {

QColor color(uint32_t rgb);

// Top, left and right faces of an isometric block whose top vertex is (cx, cy).
std::array<QPolygonF, 3> cubeFaces(double cx, double cy, double s);
// Four L-shaped brackets at the corners of `rect`, stroked with the painter's pen.
void corners(QPainter& p, const QRectF& rect, double length);
// The icon in the unit square 0…100 of the current coordinates.
void drawApp(QPainter& p);

// The icon as PNG, size × size pixels, with a soft shadow; none when it
// cannot be drawn or encoded.
std::optional<QByteArray> png(int size);
// The ten files "icon_<n>x<n>.png" and "icon_<n>x<n>@2x.png" for n = 16,
// 32, 128, 256, 512; false with a reason when one could not be written.
bool writeIconset(const QString& directory, QString* why = nullptr);

// The tray image: 18 × 18 points of one ink on transparency. Panels tint a
// template image themselves; trays that cannot get the variant that suits
// their background (black ink on light panels, white on dark ones).
struct MenuImage {
    QSizeF size;                  // points
    bool isTemplate = true;
    QString description;          // accessible name
    std::function<void(QPainter&)> draw;  // y down, in points, black

    // Drawn at `scale` pixels per point in `ink`.
    QImage image(double scale, const QColor& ink = Qt::black) const;
    // Crisp at the sizes trays ask for (16 to 48 pixels).
    QIcon icon(const QColor& ink) const;
};

MenuImage menuImage();
// The ink that reads on a panel of the given background colour.
QColor menuInk(const QColor& panelBackground);

}  // namespace AppIcon
