/*
 * Makes a frameless window over one screen and keeps its content view at full size. Whether a
 * backdrop was given decides once, at construction, if the window is translucent or paints that
 * picture itself.
 */
#include "capture/overlay_window.h"

#include <QPainter>

#include "platform/geometry.h"

namespace capture {

OverlayWindow::OverlayWindow(platform::Screen screen, std::optional<QImage> backdrop)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      screen_(std::move(screen)),
      backdrop_(std::move(backdrop)) {
    setAttribute(Qt::WA_TranslucentBackground, !backdrop_);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setGeometry(platform::toDesktop(screen_.frame, platform::screenService().primaryDesktopRect()).toRect());
}

void OverlayWindow::setContent(QWidget* view) {
    content_ = view;
    // The window now owns the view and deletes it along with itself.
    view->setParent(this);
    view->setGeometry(rect());
}

void OverlayWindow::paintEvent(QPaintEvent*) {
    if (!backdrop_) return;
    QPainter p(this);
    // The picture is scaled to the window, so one of 2880 pixels fits a window 1440 wide.
    p.drawImage(QRectF(rect()), *backdrop_);
}

void OverlayWindow::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(rect());
}

}  // namespace capture
