/*
 * Lays fixed-width segments side by side on one rounded bezel. Painting, hit testing and tool tips
 * all take their geometry from segmentRect, so what is drawn and what reacts to the pointer agree.
 * A left press finds its segment, selects it and then calls onPick, while setSelected on its own
 * only repaints. Pictures are requested anew on every paint, in the colour the segment's state
 * calls for.
 */
#include "editor/ui/segments.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "platform/accent.h"
#include "platform/symbols.h"

namespace editor {

namespace {
constexpr int barHeight = 28;
constexpr double radius = 6;
}  // namespace

Segments::Segments(std::vector<Segment> segments, QWidget* parent) : QWidget(parent), segments_(std::move(segments)) {
    setFocusPolicy(Qt::NoFocus);
    // Sized once: the segments are already stored here and their widths do not change afterwards.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

QSize Segments::sizeHint() const {
    int w = 0;
    for (const Segment& s : segments_) w += s.width;
    return {w, barHeight};
}

void Segments::setSelected(int index) {
    if (index == selected_) return;
    selected_ = index;
    update();
}

// The left edge is the sum of the widths before it: with widths 24, 24 and 30, segment 2 starts at
// 48. An index of count() or more gives an empty rectangle at the right end; a negative one must
// not be passed.
QRect Segments::segmentRect(int i) const {
    int x = 0;
    for (int k = 0; k < i && k < count(); ++k) x += segments_[size_t(k)].width;
    return {x, 0, i < count() ? segments_[size_t(i)].width : 0, barHeight};
}

int Segments::segmentAt(QPoint p) const {
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(p)) return i;
    return -1;
}

void Segments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const QColor text = palette().color(QPalette::ButtonText);
    QColor bezel = text;
    bezel.setAlphaF(0.12f);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(outline, bezel);
    p.save();
    p.setClipPath(outline);
    QColor line = text;
    line.setAlphaF(0.15f);
    for (int i = 1; i < count(); ++i) {
        const int x = segmentRect(i).x();
        p.fillRect(QRectF(x - 0.5, 5, 1, barHeight - 10), line);
    }
    // With -1 nothing is highlighted. The corner radius shrinks by the same 2 points as the inset,
    // keeping the highlight's curve parallel to the bezel's.
    if (selected_ >= 0 && selected_ < count()) {
        QPainterPath chosen;
        chosen.addRoundedRect(QRectF(segmentRect(selected_)).adjusted(2, 2, -2, -2), radius - 2, radius - 2);
        p.fillPath(chosen, platform::accent());
    }
    p.restore();
    const double scale = devicePixelRatioF();
    for (int i = 0; i < count(); ++i) {
        const Segment& s = segments_[size_t(i)];
        if (!s.picture) continue;
        QImage img = s.picture(i == selected_ ? QColor(Qt::white) : text, scale);
        if (img.isNull()) continue;
        // Pictures come in device pixels; the ratio makes them draw in points. At scale 2 a
        // picture 28 pixels wide takes 14 points and sits 5 points into a segment 24 wide.
        img.setDevicePixelRatio(scale);
        const QSizeF size = QSizeF(img.size()) / scale;
        const QRectF r = segmentRect(i);
        p.drawImage(QPointF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2), img);
    }
}

void Segments::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const int i = segmentAt(e->position().toPoint());
    if (i < 0) return;
    // Selected before the callback, so onPick already sees the new selected().
    setSelected(i);
    if (onPick) onPick(i);
}

bool Segments::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        const int i = segmentAt(h->pos());
        if (i >= 0 && !segments_[size_t(i)].tip.isEmpty())
            QToolTip::showText(h->globalPos(), segments_[size_t(i)].tip, this, segmentRect(i));
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

std::function<QImage(const QColor&, double)> symbolPicture(const QString& symbol) {
    // The fallback is settled once, here, and captured by value, so the returned function does not
    // depend on the argument's lifetime.
    const QString name = platform::symbols::known(symbol) ? symbol : QStringLiteral("questionmark");
    return [name](const QColor& fg, double scale) {
        return platform::symbols::image(name, 14, platform::symbols::Weight::regular, fg, scale);
    };
}

}  // namespace editor
