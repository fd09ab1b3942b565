/*
 * Paints a checkable button as a sliding switch: the checked state picks the track's colour and
 * the knob's side, and a ring marks the keyboard focus. Clicks and toggling are left to
 * QAbstractButton.
 */
#include "kit/switch_button.h"

#include <QPainter>

#include "platform/accent.h"

namespace kit {

namespace {

constexpr int trackWidth = 38, trackHeight = 22, knobInset = 2;

}  // namespace

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    // Without this a click would not change isChecked() and the knob would stay put.
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const { return {trackWidth, trackHeight}; }

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF track = QRectF(0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? platform::accent() : off);
    p.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // The knob is 22 - 2 * 2 = 18 across; its left edge is at 2 when off and at 38 - 2 - 18 = 18
    // when on.
    const double d = trackHeight - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - d : track.left() + knobInset;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + knobInset, d, d));
    if (hasFocus()) {
        p.setPen(QPen(platform::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), trackHeight / 2.0 + 1.5, trackHeight / 2.0 + 1.5);
    }
}

}  // namespace kit
