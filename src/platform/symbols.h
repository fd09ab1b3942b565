#pragma once
// Our own small symbol set, looked up by the names the panels and menus use
// ("checkmark.circle", "exclamationmark.triangle", "pin", …).
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace platform::symbols {

enum class Weight { regular, medium, semibold, bold };

bool known(const QString& name);
QStringList names();

// The side in pixels of every symbol image: a whole number of points,
// ceil(pointSize × 1.2), times `scale`, rounded up. Whole points make the 2×
// image exactly twice the 1× one. 0 for a size or scale that is not positive.
int side(double pointSize, double scale = 1.0);

// The symbol drawn `pointSize` points tall in `color` at `scale` pixels per
// point, centred on a transparent square of side() pixels with its device
// pixel ratio set to `scale`. Strokes are 1.6 pt wide at 14 pt semibold and
// scale with size and weight. A null image for an unknown name or a size
// side() rejects (or above 4096 pixels).
QImage image(const QString& name, double pointSize, Weight weight, const QColor& color, double scale = 1.0);
// For buttons and menus: crisp at 1× and 2× (one pixmap drawn for each);
// a null icon for an unknown name.
QIcon icon(const QString& name, double pointSize, Weight weight, const QColor& color);

}  // namespace platform::symbols
