/*
 * Draws the dimmed screen with the selection cut out of it, and turns mouse and keys into
 * callbacks. A left press sets start and current, moves update current, and the release clears
 * both before reporting the rectangle. Points and selections are kept y up from the bottom-left,
 * while events, painting and the hint use y down; viewPoint() and draw() convert between them. The
 * hint lives beside this, faded by its own timer and ended by a press.
 */
#include "capture/select_view.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/accent.h"
#include "platform/desktop.h"
#include "platform/geometry.h"

namespace capture {

namespace {

// hintRect() measures with this font and paintEvent() draws with it; they must agree for the text
// to fit its box.
QFont hintFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(12);
    return f;
}

}  // namespace


SelectView::SelectView(QSizeF size, QWidget* parent) : QWidget(parent), size_(size) {
    resize(size.toSize());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

std::optional<QRectF> SelectView::selectionOf(std::optional<QPointF> a, std::optional<QPointF> b) {
    if (!a || !b) return std::nullopt;
    // Rounded outwards to whole points: a drag from (10.2, 20.7) to (30.5, 40.1) gives origin (10,
    // 20) and size 21 × 21.
    const double x0 = std::floor(std::min(a->x(), b->x())), y0 = std::floor(std::min(a->y(), b->y()));
    const double x1 = std::ceil(std::max(a->x(), b->x())), y1 = std::ceil(std::max(a->y(), b->y()));
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QPointF SelectView::clamped(QPointF p, QSizeF size) {
    return {std::clamp(p.x(), 0.0, size.width()), std::clamp(p.y(), 0.0, size.height())};
}

QPointF SelectView::labelOrigin(const QRectF& sel, QSizeF text) {
    // With y up, smaller is lower. For text 15 high and a selection at y 100 this gives 75; the
    // box adds 6 to the height, ends at 96 and leaves a gap of 4. At y 20 it gives -5, so the
    // label moves inside the selection, to y 26.
    const double below = sel.y() - text.height() - 10;
    if (below < 4) return {sel.x() + 6, sel.y() + 6};
    return {sel.x(), below};
}

QString SelectView::labelText(const QRectF& sel) {
    return QStringLiteral("%1 × %2").arg(qRound(sel.width())).arg(qRound(sel.height()));
}

QFont SelectView::labelFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

void SelectView::draw(QPainter& p, QSizeF size, std::optional<QRectF> selection) {
    // View coordinates are y up from the bottom-left; the painter's are y down.
    const QRectF view(QPointF(0, 0), size);
    p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0, 0, 0, 0.28));
    if (!selection) return;
    const QRectF sel = platform::toTopDown(*selection, view);

    const auto mode = p.compositionMode();
    // Source mode replaces the dimming with transparent pixels; ordinary blending would leave it
    // as it was. The old mode is put back for the frame and the label.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(sel, Qt::transparent);
    p.setCompositionMode(mode);

    p.setPen(QPen(platform::accent(), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its line, so moving the line out by 1 puts the frame just outside
    // the selection.
    p.drawRect(sel.adjusted(-1, -1, 1, 1));

    const QString text = labelText(*selection);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const QSizeF textSize(fm.horizontalAdvance(text), fm.height());
    const QPointF at = labelOrigin(*selection, textSize);
    // The 12 and 6 are the padding on both sides together; the text is drawn 6 and 3 inside the
    // box.
    const QRectF box = platform::toTopDown(QRectF(at, QSizeF(textSize.width() + 12, textSize.height() + 6)), view);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.7));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(box.x() + 6, box.y() + 3, textSize.width(), textSize.height()), Qt::AlignLeft | Qt::AlignTop, text);
    p.setRenderHint(QPainter::Antialiasing, false);
}

QImage SelectView::render(QSizeF size, std::optional<QRectF> selection, double scale) {
    QImage layer((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Lets draw() work in points: a view of 1440 × 900 at scale 2 is painted on 2880 × 1800
    // pixels.
    layer.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    draw(p, size, selection);
    return layer;
}

void SelectView::paintEvent(QPaintEvent*) {
    // Drawn as a layer of its own so that the cleared selection shows what
    // lies under the view: the live screen, or the overlay's backdrop.
    const QImage layer = render(size_, selection(), devicePixelRatioF());
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
    if (hintOpacity_ <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(hintOpacity_);
    const QRectF r = hintRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Qt::white);
    p.setFont(hintFont());
    p.drawText(r, Qt::AlignCenter, hintText_);
}

void SelectView::showHint(QPointF at, const QString& text) {
    hintAt_ = at;
    hintText_ = text;
    hintOpacity_ = 1;
    hintClock_.start();
    // The timer is made once and reused; a further call only restarts the clock, giving the new
    // text its full time.
    if (!hintTimer_) {
        hintTimer_ = new QTimer(this);
        hintTimer_->setInterval(40);
        connect(hintTimer_, &QTimer::timeout, this, [this] { hintTick(); });
    }
    hintTimer_->start();
    update(hintRect().toAlignedRect().adjusted(-2, -2, 2, 2));
}

QRectF SelectView::hintRect() const {
    const QFontMetricsF m(hintFont());
    const QSizeF box(m.horizontalAdvance(hintText_) + 20, m.height() + 10);
    // Below and to the right of the pointer, kept on the screen.
    QPointF at = hintAt_ + QPointF(16, 20);
    // std::clamp needs its upper bound no lower than its lower one, hence the inner max. A hint
    // wider than the screen starts at 4.
    at.setX(std::clamp(at.x(), 4.0, std::max(4.0, size_.width() - box.width() - 4)));
    // Near the bottom the hint goes above the pointer: on a view 900 high, with the pointer at 880
    // and a box 25 high, 900 + 25 passes 896, so y becomes 843.
    if (at.y() + box.height() > size_.height() - 4) at.setY(hintAt_.y() - 12 - box.height());
    return QRectF(at, box);
}

void SelectView::hintTick() {
    const double t = hintClock_.elapsed() / 1000.0;
    // Stays at 1 until hintFade seconds are left of hintLife, then falls evenly: halfway through
    // that last stretch it is 0.5.
    const double opacity = std::clamp((hintLife - t) / hintFade, 0.0, 1.0);
    if (opacity != hintOpacity_) {
        hintOpacity_ = opacity;
        update(hintRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    // Stops the timer, so a view whose hint has gone is no longer woken.
    if (opacity <= 0) hideHint();
}

void SelectView::hideHint() {
    if (hintTimer_) hintTimer_->stop();
    if (hintOpacity_ > 0) update(hintRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    hintOpacity_ = 0;
}

QPointF SelectView::viewPoint(const QMouseEvent* e) const {
    QPointF w = e->position();
    // The pointer stops on the last pixel column and row of a screen; there it
    // stands for the edge itself, so that a drag past the edge reaches it.
    if (w.x() >= size_.width() - 1) w.setX(std::max(w.x(), size_.width()));
    // On a view 1080 high a pointer at 1079 counts as 1080, which the flip below turns into 0, the
    // bottom edge. Positions further out are brought back by clamped().
    if (w.y() >= size_.height() - 1) w.setY(std::max(w.y(), size_.height()));
    return clamped(platform::fromTopDown(w, QRectF(QPointF(0, 0), size_)), size_);
}

void SelectView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // A right click cancels during a drag too.
        if (onDone) onDone(std::nullopt);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    hideHint();
    start = current = viewPoint(e);
    update();
}

void SelectView::mouseMoveEvent(QMouseEvent* e) {
    // Without a left press on this view there is no drag to extend.
    if (!start) return;
    current = viewPoint(e);
    update();
}

void SelectView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    current = viewPoint(e);
    // Taken before the points are cleared; a release with no press before it gives none.
    const auto sel = start ? selection() : std::nullopt;
    start.reset();
    current.reset();
    update();
    // A selection under minimumSide on either side, such as a plain click, reports nothing and
    // leaves the picker open for another try. The callback comes last because it may close the
    // overlay.
    if (sel && sel->width() >= minimumSide && sel->height() >= minimumSide && onDone) onDone(*sel);
}

// Beeps for a shortcut the picker does not take: Ctrl+C sounds once, however long it is held. A
// modifier pressed alone and a plain letter stay silent.
void refuseCommandKey(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return;
    default: break;
    }
    if (!e.isAutoRepeat() && (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        platform::sounds().beep();
}

void SelectView::keyPressEvent(QKeyEvent* e) {
    // Each key counts as handled, so none travels on to the parent window.
    e->accept();
    switch (e->key()) {
        case Qt::Key_Escape:
            if (onDone) onDone(std::nullopt);
            break;
        case Qt::Key_Space:
            if (!dragging() && onSpace) onSpace();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A Return still held down from before the picker opened arrives as repeats, which
            // must not take the screen.
            if (!e->isAutoRepeat() && !dragging() && onEnter) onEnter();
            break;
        default:
            refuseCommandKey(*e);
            break;
    }
}

}  // namespace capture
