#pragma once
// The fixed palettes of the editor; built once, then only read (any thread).
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

struct MarkColor {
    QString name;
    QColor color;  // sRGB, opaque
};

struct BackdropFill {
    QString name;
    std::vector<QColor> colors;  // gradient stops; fewer than two: transparent
};

// Index = Mark::color.
const std::vector<MarkColor>& markColors();
// Index = Mark::size.
const QStringList& markSizes();
const std::vector<BackdropFill>& backdropFills();

// The dark ink of the palette: outlines, text on light colours, shadows.
QColor inkColor();
