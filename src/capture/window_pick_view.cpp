/*
 * Paints the highlight for one screen and passes pointer and key events to callbacks. The view
 * never chooses a window itself: moves go out as global points, and the callback's owner sets
 * `hover` and requests the repaint that draws it. Callbacks that are not set are skipped.
 */
#include "capture/window_pick_view.h"

#include "capture/select_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/accent.h"
#include "platform/geometry.h"
#include "platform/screens.h"

namespace capture {

WindowPickView::WindowPickView(QSizeF size, QWidget* parent) : QWidget(parent), size_(size) {
    // The widget gets a rounded size; size_ keeps the exact one, which the vertical flip in draw()
    // uses.
    resize(size.toSize());
    setFocusPolicy(Qt::StrongFocus);
    // Moves are reported without a button held.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void WindowPickView::draw(QPainter& p, QSizeF size, std::optional<QRectF> hover) {
    if (!hover) return;
    // The hover is y up in the view; the painter is y down.
    const QRectF r = platform::toTopDown(*hover, QRectF(QPointF(0, 0), size));
    QColor fill = platform::accent();
    fill.setAlphaF(fillAlpha);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath area;
    area.addRoundedRect(r, radius, radius);
    p.fillPath(area, fill);
    p.setPen(QPen(platform::accent(), lineWidth));
    p.setBrush(Qt::NoBrush);
    // The inset of 1.5 is half the line width of 3, so the stroke's outer edge falls on the
    // window's frame.
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius, radius);
}

void WindowPickView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, size_, hover);
}

void WindowPickView::mouseMoveEvent(QMouseEvent* e) {
    if (onMove) onMove(platform::toGlobal(e->globalPosition(), platform::screenService().primaryDesktopRect()));
}

void WindowPickView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick) onClick();
    else if (e->button() == Qt::RightButton && onCancel) onCancel();
}

void WindowPickView::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (e->key() == Qt::Key_Escape) {
        if (onCancel) onCancel();
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        if (onEnter) onEnter();
    } else {
        // A held Return also lands here, because its repeats must not confirm again.
        refuseCommandKey(*e);
    }
}

}  // namespace capture
