#pragma once
// The small floating panel of a recording: the red recording symbol, the
// elapsed time and the stop button, and where it goes beside the area.
#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "kit/buttons.h"
#include "kit/hud_panel.h"

namespace record {

// Elapsed whole seconds as minutes and seconds; minutes do not wrap at 60.
QString elapsedText(int64_t seconds);

// The panel's rectangle in global points (y up): centred under the dashed
// frame (`frame`, the area grown by its outset) 10 points below it; above it
// when that leaves `visible`; inside the area, 10 points over its bottom
// edge, when above would leave `visible` too. Sideways it stays at least
// 8 points inside `visible`.
QRectF panelRect(const QRectF& area, const QRectF& frame, QSizeF panel, const QRectF& visible);

struct RecordPanel {
    kit::HudPanel* panel = nullptr;
    QLabel* symbol = nullptr;
    QLabel* time = nullptr;
    kit::SymbolButton* stop = nullptr;
};

// A panel of its content's fitting size; `stop` is the stop button's action.
RecordPanel makeRecordPanel(std::function<void()> stop);

}  // namespace record
