/*
 * Holds the fixed colour, size and backdrop tables. Each table is built on the first call and
 * returned by reference, so the references stay valid while the program runs.
 */
#include "editor/palettes.h"

namespace {
QColor rgb255(int r, int g, int b) { return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f); }
}  // namespace

QColor inkColor() { return rgb255(29, 26, 21); }

const std::vector<MarkColor>& markColors() {
    // Marks refer to colours by position, and other code tests positions 2 and 6 for dark text, so
    // reordering would change existing marks and break those tests.
    static const std::vector<MarkColor> colors = {
        {"赤", QColor::fromRgbF(1.0f, 0.23f, 0.19f)},
        {"橙", QColor::fromRgbF(1.0f, 149 / 255.f, 0.0f)},
        {"黄", QColor::fromRgbF(1.0f, 0.8f, 0.0f)},
        {"緑", rgb255(52, 199, 89)},
        {"青", QColor::fromRgbF(10 / 255.f, 132 / 255.f, 1.0f)},
        {"墨", inkColor()},
        {"白", QColor::fromRgbF(1.0f, 1.0f, 1.0f)},
    };
    return colors;
}

const QStringList& markSizes() {
    static const QStringList names = {"細い", "ふつう", "太い"};
    return names;
}

const std::vector<BackdropFill>& backdropFills() {
    // The position is what Backdrop stores as its fill, so a new order would change the meaning of
    // saved settings.
    static const std::vector<BackdropFill> fills = {
        {"紙", {rgb255(245, 244, 240), rgb255(226, 222, 212)}},
        {"黄土", {rgb255(240, 228, 209), rgb255(213, 154, 77)}},
        {"若草", {rgb255(221, 233, 221), rgb255(99, 118, 78)}},
        {"藍", {rgb255(127, 147, 166), rgb255(47, 64, 80)}},
        {"墨", {rgb255(43, 38, 25), rgb255(15, 13, 7)}},
        {"透明", {}},
    };
    return fills;
}
