#pragma once
// The one place where the desktop's coordinates (Qt and X11: origin at the
// top-left of the virtual desktop, y down) meet the model's global
// coordinates (origin at the bottom-left of the primary screen, y up, points).
#include <QPointF>
#include <QRectF>

namespace platform {

// `primary` is the primary screen's geometry in desktop (Qt logical) coordinates.
inline QPointF toGlobal(QPointF desktop, const QRectF& primary) {
    return {desktop.x() - primary.x(), primary.y() + primary.height() - desktop.y()};
}
inline QPointF toDesktop(QPointF global, const QRectF& primary) {
    return {global.x() + primary.x(), primary.y() + primary.height() - global.y()};
}
inline QRectF toGlobal(const QRectF& desktop, const QRectF& primary) {
    return {desktop.x() - primary.x(), primary.y() + primary.height() - (desktop.y() + desktop.height()),
            desktop.width(), desktop.height()};
}
inline QRectF toDesktop(const QRectF& global, const QRectF& primary) {
    return {global.x() + primary.x(), primary.y() + primary.height() - (global.y() + global.height()),
            global.width(), global.height()};
}

}  // namespace platform
