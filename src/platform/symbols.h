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

// The symbol drawn `pointSize` points tall in `color` at `scale` pixels per
// point, on a transparent square; a null image for an unknown name.
QImage image(const QString& name, double pointSize, Weight weight, const QColor& color, double scale = 1.0);
// For buttons and menus: crisp at 1× and 2×.
QIcon icon(const QString& name, double pointSize, Weight weight, const QColor& color);

}  // namespace platform::symbols
