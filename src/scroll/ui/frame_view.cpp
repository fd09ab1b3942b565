#include "scroll/ui/frame_view.h"

#include <QPainter>
#include <QPainterPathStroker>

#include "platform/compositor.h"
#include "platform/accent.h"

namespace scroll {
namespace {

constexpr double inset = 1.5, lineWidth = 3;
constexpr int border = 4;  // the frame lies this far outside the area
const QList<qreal> dashes{10.0 / lineWidth, 6.0 / lineWidth};  // in line widths, as QPen counts

QPen framePen(const QColor& c) {
    QPen pen(c, lineWidth);
    pen.setDashPattern(dashes);
    pen.setDashOffset(0);
    // Square caps would lengthen each 10-point dash by 1.5 at both ends, leaving 3 of the 6-point
    // gap.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

FrameView::FrameView()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint) {
    setObjectName("scrollFrame");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    translucent_ = platform::compositing();
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
}

QColor FrameView::color() const { return warn_ ? QColor(255, 59, 48) : platform::accent(); }

void FrameView::setWarn(bool warn) {
    if (warn_ == warn) return;
    warn_ = warn;
    update();
}

void FrameView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (translucent_) {
        // Source replaces the old pixels; blending transparent over them would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setPen(framePen(color()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void FrameView::resizeEvent(QResizeEvent*) {
    // Without a compositor the window's clear parts would be opaque: keep
    // only the dashes themselves.
    if (translucent_) {
        // Only the band around the area is ours: a capture of the area
        // need not take the frame away (Wayland hides what lies over it).
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(border, border, -border, -border))));
        return;
    }
    QPainterPath path;
    path.addRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    QPainterPathStroker stroker(framePen(Qt::black));
    const QPainterPath dashed = stroker.createStroke(path);
    QRegion mask;
    for (const QPolygonF& poly : dashed.toFillPolygons()) mask += QRegion(poly.toPolygon());
    setMask(mask);
}

}  // namespace scroll
