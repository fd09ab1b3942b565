#include "kit/hud_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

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
    if (translucent_) p.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    if (!translucent_) p.fillRect(rect(), fill());
    else p.fillPath(path, fill());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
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
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace kit
