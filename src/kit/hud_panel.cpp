#include "kit/hud_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "platform/compositor.h"

namespace kit {

HudPanel::HudPanel(Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::FramelessWindowHint),
      canBeTranslucent_(platform::compositing()),
      translucent_(canBeTranslucent_) {
    // A window made without an alpha channel cannot gain one later.
    setAttribute(Qt::WA_TranslucentBackground, canBeTranslucent_);
    connect(&platform::compositor(), &platform::Compositor::changed, this, &HudPanel::follow);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tool tips only over the active window, and a panel that never
    // takes the focus is never active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);
}

void HudPanel::setCornerRadius(double radius) {
    radius_ = radius;
    updateShape();
    update();
}

QColor HudPanel::fill() const { return translucent_ ? QColor(30, 30, 32, 214) : QColor(38, 38, 40); }

void HudPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    if (translucent_) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillPath(path, fill());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        return;
    }
    // Shaped: the fill runs to the shape's edge, so the edge is the fill's
    // own colour against the desktop, and the rim lies a pixel inside it,
    // where the shape's steps cannot cut it.
    p.fillRect(rect(), fill());
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.setBrush(Qt::NoBrush);
    const double inset = 1.5;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_ - 1, radius_ - 1);
}

QRegion roundedRegion(QSize size, double radius) {
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return {};
    const double r = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
    QRegion region;
    // Row by row, a pixel belongs to the shape when its centre lies inside
    // the rounded rectangle: both sides and both ends step alike.
    int y = 0;
    while (y < h) {
        const double cy = y + 0.5;
        const double fromEdge = std::min(cy, h - cy);
        double dx = 0;
        if (fromEdge < r) {
            const double d = r - fromEdge;
            dx = r - std::sqrt(std::max(0.0, r * r - d * d));
        }
        const int left = int(std::ceil(dx - 0.5));
        int next = y + 1;
        // Rows of the straight part are one rectangle.
        if (fromEdge >= r) next = std::max(y + 1, int(std::floor(h - r)));
        if (left < w - left) region += QRect(left, y, w - 2 * left, next - y);
        y = next;
    }
    return region;
}

void HudPanel::follow(bool compositing) {
    const bool translucent = canBeTranslucent_ && compositing;
    if (translucent == translucent_) return;
    translucent_ = translucent;
    updateShape();
    update();
}

void HudPanel::resizeEvent(QResizeEvent*) { updateShape(); }

void HudPanel::updateShape() {
    if (translucent_) {
        clearMask();
        return;
    }
    // Without a compositor the corners are cut by the window's shape.
    setMask(roundedRegion(size(), radius_));
}

}  // namespace kit
