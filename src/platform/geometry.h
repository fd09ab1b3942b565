#pragma once
// The one place where y-down coordinates (the desktop of Qt and X11, a
// screen's or a window's own pixels, a widget) meet the model's global
// coordinates (origin at the bottom-left of the primary screen, y up,
// points). A global QRectF's y is its bottom edge. Every flip goes through
// flipDown/flipUp; the rest names the origins.
#include <QPointF>
#include <QRectF>

namespace platform {

// y-down coordinates whose origin is the global point `origin` (the top-left
// corner of a screen, a window, a view or the desktop), and back.
inline QPointF flipDown(QPointF global, QPointF origin) { return {global.x() - origin.x(), origin.y() - global.y()}; }
inline QPointF flipUp(QPointF local, QPointF origin) { return {local.x() + origin.x(), origin.y() - local.y()}; }
inline QRectF flipDown(const QRectF& global, QPointF origin) {
    return {global.x() - origin.x(), origin.y() - (global.y() + global.height()), global.width(), global.height()};
}
inline QRectF flipUp(const QRectF& local, QPointF origin) {
    return {local.x() + origin.x(), origin.y() - (local.y() + local.height()), local.width(), local.height()};
}

// The top-left corner of a rectangle given in global coordinates.
inline QPointF topLeftOf(const QRectF& global) { return {global.x(), global.y() + global.height()}; }

// Inside `area` (a screen's frame, a window's): y down from its top-left corner.
inline QRectF toTopDown(const QRectF& global, const QRectF& area) { return flipDown(global, topLeftOf(area)); }
inline QRectF fromTopDown(const QRectF& local, const QRectF& area) { return flipUp(local, topLeftOf(area)); }
inline QPointF toTopDown(QPointF global, const QRectF& area) { return flipDown(global, topLeftOf(area)); }
inline QPointF fromTopDown(QPointF local, const QRectF& area) { return flipUp(local, topLeftOf(area)); }

// The desktop: `primary` is the primary screen's geometry in desktop (Qt
// logical) coordinates, so the desktop's origin lies at global
// (-primary.x, primary.bottom).
inline QPointF desktopOrigin(const QRectF& primary) { return {-primary.x(), primary.y() + primary.height()}; }
inline QPointF toGlobal(QPointF desktop, const QRectF& primary) { return flipUp(desktop, desktopOrigin(primary)); }
inline QPointF toDesktop(QPointF global, const QRectF& primary) { return flipDown(global, desktopOrigin(primary)); }
inline QRectF toGlobal(const QRectF& desktop, const QRectF& primary) { return flipUp(desktop, desktopOrigin(primary)); }
inline QRectF toDesktop(const QRectF& global, const QRectF& primary) { return flipDown(global, desktopOrigin(primary)); }

// Whether the pointer at `global` is on the screen of `frame`. A pointer
// stands for the pixel whose top-left corner it is at, so the left and top
// edges belong to the screen and the right and bottom edges to its
// neighbours: the first column of a screen is never counted to the one on
// its left.
inline bool screenHolds(const QRectF& frame, QPointF global) {
    return global.x() >= frame.x() && global.x() < frame.x() + frame.width() && global.y() > frame.y() &&
           global.y() <= frame.y() + frame.height();
}

}  // namespace platform
