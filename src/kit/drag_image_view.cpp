/*
 * Turns a left press into either a click or a file drag, with downAt as the only state between the
 * events. The press sets it, moving past the threshold clears it and starts the drag, and a
 * release that still finds it set is the click. Painting works from a copy of the picture scaled
 * for the screen and kept between paints.
 */
#include "kit/drag_image_view.h"

#include <QDrag>
#include <QFileInfo>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "platform/image.h"

namespace kit {

QMimeData* fileDragData(const QString& path) {
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    data->setUrls({url});
    // The action stands on the first line and the URL on the next; percent-encoding keeps a line
    // break in a file name from splitting it.
    data->setData("x-special/gnome-copied-files", "copy\n" + url.toEncoded());
    return data;
}

DragImageView::DragImageView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
}

void DragImageView::setImage(const QImage& image, bool proportional) {
    image_ = image;
    // Dropped explicitly, since a new picture drawn at the same size would otherwise pass the size
    // check in paintEvent.
    shown_ = QImage();
    proportional_ = proportional;
    update();
}

void DragImageView::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void DragImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.setClipPath(clip);
    QRectF target(rect());
    if (proportional_) {
        // A 400 x 200 picture in a 100 x 100 view becomes 100 x 50, placed 25 points down.
        const QSizeF fitted = QSizeF(image_.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    // Shrunk by area averaging first where one smooth pass would drop strokes of text.
    const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
    if (shownFor_ != pixels || shown_.isNull()) {
        shown_ = platform::image::forDisplay(image_, pixels);
        shownFor_ = pixels;
    }
    p.drawImage(target, shown_);
}

void DragImageView::mousePressEvent(QMouseEvent* e) {
    // Only the primary button clicks or drags.
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    downAt = e->scenePosition();
    e->accept();
}

void DragImageView::mouseMoveEvent(QMouseEvent* e) {
    if (!fileURL || !downAt) return;
    if (QLineF(*downAt, e->scenePosition()).length() <= dragThreshold) return;
    // The picture hangs from the pointer where the press began.
    const QPoint hotSpot = mapFrom(window(), downAt->toPoint());
    // Cleared before the blocking drag, so that later moves cannot start a second one and a
    // release is not taken for a click.
    downAt.reset();
    drag(fileDragData(*fileURL), grab(), hotSpot);
}

void DragImageView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool click = downAt.has_value();
    downAt.reset();
    e->accept();
    if (click && onClick) onClick();
}

void DragImageView::drag(QMimeData* data, const QPixmap& picture, QPoint hotSpot) {
    // The QDrag takes ownership of the data.
    auto* d = new QDrag(this);
    d->setMimeData(data);
    d->setPixmap(picture);
    d->setHotSpot(hotSpot);
    d->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace kit
