/*
 * Draws a dashed red outline in a window that takes neither clicks nor focus. One image of the
 * dashes serves both painting and, on resize, the window's mask, so picture and shape agree.
 */
#include "record/ui/frame_window.h"

#include <QBitmap>
#include <QPainter>

#include "platform/compositor.h"

namespace record {

QColor FrameWindow::red() { return QColor(255, 59, 48); }

FrameWindow::FrameWindow(const QRectF& area)
    // Override-redirect: above the other windows on every desktop, never focused.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground, platform::compositing());
    setAutoFillBackground(false);
    // Rounds outward, so a fractional area stays inside: a left edge at 10.5 goes to 6.5, then 6.
    setGeometry(area.adjusted(-outset, -outset, outset, outset).toAlignedRect());
}

QImage FrameWindow::dashes() const {
    const double dpr = devicePixelRatioF();
    QImage img((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QPen pen(red(), lineWidth);
    // Qt's dash lengths are in line widths.
    pen.setDashPattern({dash / lineWidth, gap / lineWidth});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The pen is centred on its path; this keeps the stroke within points 0 to 3 of the 4-point
    // margin.
    const double inset = lineWidth / 2;
    p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    return img;
}

void FrameWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Replaces alpha too, so the gaps become transparent instead of blending.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), dashes());
}

void FrameWindow::resizeEvent(QResizeEvent*) {
    // The window is the dashes and nothing else, with or without a compositor.
    QImage mask = dashes();
    // A widget's mask is in points, so at ratio 2 the image is halved to size().
    mask.setDevicePixelRatio(1);
    setMask(QBitmap::fromImage(mask.scaled(size()).createAlphaMask()));
}

}  // namespace record
