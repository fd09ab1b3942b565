/*
 * A left press on the handle is remembered in `downAt_`, and a move far enough from it asks
 * `provide` for a file and runs a copy drag with a small preview. `downAt_` is the only state
 * between the events: a release clears it, and so does the start of a drag, so one press begins at
 * most one drag. Painting draws a rounded frame and a hand symbol in the palette's text colour.
 */
#include "editor/ui/drag_out_view.h"

#include <QDrag>
#include <QImageReader>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/drag_image_view.h"
#include "platform/desktop.h"
#include "platform/symbols.h"

namespace editor {

DragOutView::DragOutView(QWidget* parent) : QWidget(parent) {
    setFixedSize(40, 30);
    setToolTip(QStringLiteral("ドラッグで他のアプリへ"));
    setAccessibleName(QStringLiteral("ドラッグ"));
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void DragOutView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.2f);
    p.setPen(QPen(separator, 1));
    p.drawPath(frame);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55f);
    const double scale = devicePixelRatioF();
    QImage img = platform::symbols::image(QStringLiteral("hand.draw"), 14, platform::symbols::Weight::semibold,
                                          secondary, scale);
    if (img.isNull()) return;
    img.setDevicePixelRatio(scale);
    const QSizeF size = QSizeF(img.size()) / scale;
    p.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), img);
}

void DragOutView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    downAt_ = e->scenePosition();
}

void DragOutView::mouseMoveEvent(QMouseEvent* e) {
    if (!downAt_) return;
    // A slip of (2, 2) is about 2.8 points and still counts as a press; (3, 1) is about 3.2 and
    // starts the drag.
    if (QLineF(*downAt_, e->scenePosition()).length() <= dragThreshold) return;
    // Cleared before the file is made and the blocking drag runs, so a later move cannot start a
    // second drag from the same press.
    downAt_.reset();
    const std::optional<QString> file = provide ? provide() : std::nullopt;
    if (!file) return platform::sounds().beep();
    QImageReader reader(*file);
    // The picture itself, small enough to hang from the pointer.
    if (reader.size().isValid()) reader.setScaledSize(reader.size().scaled(160, 160, Qt::KeepAspectRatio));
    QPixmap picture = QPixmap::fromImage(reader.read());
    // An unreadable file still gets a preview: the handle's own look.
    if (picture.isNull()) picture = grab();
    drag(kit::fileDragData(*file), picture);
}

void DragOutView::mouseReleaseEvent(QMouseEvent*) { downAt_.reset(); }

void DragOutView::drag(QMimeData* data, const QPixmap& picture) {
    auto* d = new QDrag(this);
    // The drag takes ownership of `data`, so nothing here deletes it.
    d->setMimeData(data);
    d->setPixmap(picture);
    d->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace editor
