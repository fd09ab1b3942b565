/*
 * Builds the floating window that holds a pinned picture: makePin() sizes and centres the picture
 * with pinFrame(), and the PinPanel constructor turns that frame into a window with the picture's
 * view as its child. With a compositor the window has a margin round the picture, where a shadow
 * blurred once in the constructor is painted; without one the margin is 0 and a mask cuts the
 * corners. Closing starts in the view, whose onClose hides the panel and then tells the caller.
 */
#include "output/pin_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

#include "kit/hud_panel.h"
#include "output/pin_view.h"
#include "platform/compositor.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace output {

namespace {

constexpr double screenShare = 0.6;
constexpr int shadowSpace = 14;
constexpr double shadowBlur = 5;
constexpr QPoint shadowOffset{0, 3};  // down, as light from above casts it

}  // namespace

// One factor k serves both directions, so the proportions stay. For 4000 × 1000 pixels at unit 2
// in a 1000 × 800 frame, the 2000 × 500 points give k = min(1, 600 / 2000, 480 / 500) = 0.3 and a
// pin of 600 × 150. The checks for 0 keep an empty picture from dividing by zero.
QRectF pinFrame(QSize pixels, double unit, const QRectF& visibleFrame) {
    if (unit <= 0) unit = 1;
    const QSizeF points(pixels.width() / unit, pixels.height() / unit);
    double k = 1;
    if (points.width() > 0) k = std::min(k, screenShare * visibleFrame.width() / points.width());
    if (points.height() > 0) k = std::min(k, screenShare * visibleFrame.height() / points.height());
    const QSizeF size = points * k;
    const QPointF c = visibleFrame.center();
    return {QPointF(c.x() - size.width() / 2, c.y() - size.height() / 2), size};
}

PinPanel::PinPanel(const QImage& image, const QRectF& frame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      margin_(platform::compositing() ? shadowSpace : 0) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The pin's tip shows before the pin was ever clicked (made active).
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_TranslucentBackground, margin_ > 0);
    const QRectF desktop = platform::toDesktop(frame, platform::screenService().primaryDesktopRect());
    const QSize size(std::max(1, qRound(desktop.width())), std::max(1, qRound(desktop.height())));
    view_ = new PinView(image, size, this);
    view_->move(margin_, margin_);
    // The window starts one margin up and left of the frame and is two margins larger, so the
    // picture itself lands on the frame.
    setGeometry(QRect(desktop.topLeft().toPoint() - QPoint(margin_, margin_), size + QSize(2 * margin_, 2 * margin_)));
    setFocusProxy(view_);
    if (margin_ == 0) {
        // Without a compositor the round corners come from the window's shape.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), PinView::cornerRadius, PinView::cornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        return;
    }
    QImage silhouette = platform::image::bitmap(width(), height());
    {
        QPainter p(&silhouette);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(view_->geometry().translated(shadowOffset)), PinView::cornerRadius, PinView::cornerRadius);
        p.fillPath(path, QColor(0, 0, 0, 110));
    }
    shadow_ = platform::image::gaussianBlur(silhouette, shadowBlur);
}

QRect PinPanel::pinGeometry() const { return QRect(geometry().topLeft() + view_->pos(), view_->size()); }

void PinPanel::paintEvent(QPaintEvent*) {
    // Null when the constructor took the mask branch and returned before making a shadow.
    if (shadow_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, shadow_);
}

std::shared_ptr<PinPanel> makePin(const QImage& image, double unit, std::function<void(PinPanel*)> onClose) {
    const platform::Screen screen = platform::screenUnderPointer();
    std::shared_ptr<PinPanel> panel(new PinPanel(image, pinFrame(image.size(), unit, screen.visibleFrame)),
                                    [](PinPanel* p) { p->deleteLater(); });
    panel->winId();  // the native window, so that it can be kept on every desktop before it shows
    platform::workspace().showOnEveryDesktop(panel->windowHandle());
    // The callback is stored inside the panel's own view, so a shared_ptr here would keep the
    // panel alive for good.
    QPointer<PinPanel> weak(panel.get());
    panel->view()->onClose = [weak, onClose] {
        if (!weak) return;
        weak->hide();
        if (onClose) onClose(weak.data());
    };
    return panel;
}

}  // namespace output
