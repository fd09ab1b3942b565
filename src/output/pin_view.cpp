/*
 * Draws the pinned picture and turns mouse and key input into moving, copying and closing the
 * window around it. A left press records where the window was grabbed, moves shift the whole
 * top-level window by that offset, and a release ends the drag. Double click, Esc and the menu all
 * end in closePin(), which only calls onClose: hiding the window is left to whoever set it.
 */
#include "output/pin_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "platform/accent.h"
#include "platform/desktop.h"
#include "platform/image.h"

namespace output {

PinView::PinView(const QImage& image, QSize size, QWidget* parent) : QWidget(parent), cg_(image) {
    resize(size);
    setToolTip(QStringLiteral("ドラッグで移動・ダブルクリックか Esc で閉じる"));
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void PinView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, cornerRadius, cornerRadius);
    p.setClipPath(clip);
    const QSize pixels = (r.size() * devicePixelRatioF()).toSize();
    // Scaling is repeated only when the size in device pixels changes, for example from 300 × 200
    // to 600 × 400 when the window goes from a ratio of 1 to 2.
    if (shownFor_ != pixels || shown_.isNull()) {
        shown_ = platform::image::forDisplay(cg_, pixels);
        shownFor_ = pixels;
    }
    p.drawImage(r, shown_);
    p.setClipping(false);
    // The border sits inside the picture's edge, as a layer border does.
    const double half = borderWidth / 2;
    // A pen is centred on its path, so the path moves in by half the width: 0.5 here, with radius
    // 5.5, which puts the stroke's outer edge on the picture's own edge.
    p.setPen(QPen(platform::accent(), borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
}

void PinView::mousePressEvent(QMouseEvent* e) {
    // The pin was shown without being activated, so the first click has to ask for the focus or
    // Esc would not arrive.
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    // Super+click is this desktop's spelling of a control-click.
    if (e->modifiers() & Qt::MetaModifier) {
        showMenu(e->globalPosition().toPoint());
        return;
    }
    // With the pointer at (500, 400) and the window at (450, 380) the offset is (50, 20); a move
    // to (510, 400) then puts the window at (460, 380).
    grabOffset_ = e->globalPosition().toPoint() - window()->pos();
}

void PinView::mouseMoveEvent(QMouseEvent* e) {
    if (!grabOffset_ || !(e->buttons() & Qt::LeftButton)) return;
    window()->move(e->globalPosition().toPoint() - *grabOffset_);
}

void PinView::mouseReleaseEvent(QMouseEvent*) { grabOffset_.reset(); }

// Qt sends the second press of a pair here instead of to mousePressEvent(), so it starts no new
// drag.
void PinView::mouseDoubleClickEvent(QMouseEvent* e) {
    grabOffset_.reset();
    if (e->button() == Qt::LeftButton) closePin();
}

void PinView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        closePin();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PinView::contextMenuEvent(QContextMenuEvent* e) { showMenu(e->globalPos()); }

QMenu* PinView::contextMenu() {
    auto* menu = new QMenu(this);
    QPointer<PinView> self(this);
    menu->addAction(QStringLiteral("コピー"), this, [self] { if (self) self->copyImage(); });
    menu->addAction(QStringLiteral("閉じる"), this, [self] { if (self) self->closePin(); });
    return menu;
}

void PinView::showMenu(QPoint globalPos) {
    QMenu* menu = contextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each one
    // would stay as a child until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void PinView::copyImage() {
    // 72 DPI: the picture's pixel size is its size on paste, so a 2× capture
    // pastes at twice its on-screen size.
    if (const auto png = platform::image::encodePng(cg_, 72.0)) platform::clipboard().setPng(*png);
}

void PinView::closePin() {
    if (onClose) onClose();
}

}  // namespace output
