// Undo and redo by whole snapshots, the display copy of the base picture,
// and the crop tool with its overlay.
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "editor/annotate.h"
#include "editor/hit_test.h"
#include "editor/ui/canvas_view.h"
#include "platform/desktop.h"
#include "platform/image.h"

namespace editor {

// None for a null picture or a width below 1. A width at or above the picture's own returns the
// picture itself, so nothing is ever enlarged.
std::optional<QImage> CanvasView::shrink(const QImage& picture, int toWidth) {
    if (picture.isNull()) return std::nullopt;
    if (toWidth >= picture.width()) return picture;
    if (toWidth < 1) return std::nullopt;
    // Floored but at least 1: a 3000 × 2 picture shrunk to width 1000 gives 0.67, floored to 0, so
    // the height becomes 1.
    const int h = std::max(int(std::floor(double(picture.height()) * toWidth / picture.width())), 1);
    // Averaging rather than sampling: the copy stays faithful however far it shrinks.
    QImage out = platform::image::reduce(picture, QSize(toWidth, h));
    if (out.isNull()) return std::nullopt;
    // Only the tag is set, no pixel is converted; a picture without a valid colour space is tagged
    // sRGB.
    out.setColorSpace(picture.colorSpace().isValid() ? picture.colorSpace() : QColorSpace(QColorSpace::SRgb));
    return out;
}

// Records the state before an edit, so it has to run before base_, marks_ or baseAt_ change. A new
// edit also ends the redo history.
void CanvasView::push() {
    undoStack_.push_back(Snap{base_, marks_, baseAt_});
    if (undoStack_.size() > undoLimit) undoStack_.erase(undoStack_.begin());
    redoStack_.clear();
}

// The caller has already put the current state on the other stack. Selection, drag and draft go
// first, because they refer to the list of marks being replaced.
void CanvasView::restore(const Snap& snap) {
    setSelected(std::nullopt);
    moving_.reset();
    downAt_.reset();
    setDraft(std::nullopt);
    points_.clear();
    // Images that share their data have the same cache key, so undoing a change of marks alone
    // skips the costly rebuild of the display copy.
    if (snap.base.cacheKey() != base_.cacheKey()) {
        // Where the snapshot's corner lies in the current picture: after a crop at (100, 50), undo
        // gives (-100, -50). It must be read before baseAt_ is overwritten.
        const QPoint at = snap.at - baseAt_;
        baseAt_ = snap.at;
        setBase(snap.base, at);
    }
    setMarks(snap.marks);
}

// One step at a time, innermost first: the open text field, then a pending crop draft, and only
// then the snapshots.
void CanvasView::undo() {
    if (locked_) return platform::sounds().beep();
    if (field_) {
        if (field_->isUndoAvailable()) field_->undo();
        else cancelText();
        return;
    }
    if (cropDraft_) return setCrop(std::nullopt);
    if (undoStack_.empty()) return platform::sounds().beep();
    // Taken out by value, as a reference into the stack would dangle after pop_back().
    Snap snap = std::move(undoStack_.back());
    undoStack_.pop_back();
    redoStack_.push_back(Snap{base_, marks_, baseAt_});
    restore(snap);
}

void CanvasView::redo() {
    if (locked_) return platform::sounds().beep();
    if (field_) {
        if (field_->isRedoAvailable()) return field_->redo();
        // Comes before the test for an empty stack: a commit that calls push() clears redoStack_,
        // and the redo then ends in a beep.
        commitText();
    }
    if (redoStack_.empty()) return platform::sounds().beep();
    Snap snap = std::move(redoStack_.back());
    redoStack_.pop_back();
    // Undo and redo only move snapshots between the stacks: no limit here.
    undoStack_.push_back(Snap{base_, marks_, baseAt_});
    restore(snap);
}

// `at` is the new picture's top-left corner in the old picture's coordinates. The middle is worked
// out first, since relayout() overwrites the origin_ and viewScale_ it needs.
void CanvasView::setBase(const QImage& picture, QPoint at) {
    // The picture point in the middle of what is seen, before the change.
    const QRect seen = visibleRegion().boundingRect();
    const QPointF middle = (QPointF(seen.isEmpty() ? rect().center() : seen.center()) - origin_) / viewScale_ -
                           QPointF(padPx(), padPx());
    base_ = picture;
    shown_ = shrink(picture, showWidth_).value_or(picture);
    // Mosaic and blur pictures in the cache were made from the old base.
    cache_.reset();
    relayout();
    if (onBaseChange) onBaseChange(viewPoint(middle - QPointF(at)));
}

void CanvasView::setCrop(std::optional<QRectF> rect) {
    cropDraft_ = rect;
    update();
}

// Stricter than imagePoint(), which also admits the backdrop margin. The far edges are included,
// so a draft can reach the full width and height.
QPointF CanvasView::clampToPicture(QPointF p) const {
    return {std::clamp(p.x(), 0.0, double(base_.width())), std::clamp(p.y(), 0.0, double(base_.height()))};
}

void CanvasView::cropDown(QPointF p, int clickCount) {
    downAt_ = clampToPicture(p);
    if (clickCount == 2 && cropDraft_) {
        downAt_.reset();
        applyCrop();
    }
}

// Needs a preceding cropDown(): downAt_ is dereferenced without a test.
void CanvasView::cropDragged(QPointF p, bool shift) {
    // With the crop tool make() falls to its default case and yields a Box, which the std::get
    // below relies on.
    const Mark box = make(*downAt_, clampToPicture(p), shift);
    // Shift can push the square past the edge: in a 100 × 50 picture, (10, 10) to (90, 40) becomes
    // 80 × 80 and is cut to 80 × 40.
    const QRectF r = std::get<shape::Box>(box.shape).rect.intersected(QRectF(0, 0, base_.width(), base_.height()));
    setCrop(r);
}

void CanvasView::cropUp() {
    if (!cropDraft_) return;
    // Measured in screen points: at scale 0.5 a draft 10 pixels wide is 5 points and is dropped.
    if (cropDraft_->width() * viewScale_ < 6 || cropDraft_->height() * viewScale_ < 6) setCrop(std::nullopt);
}

void CanvasView::applyCrop() {
    if (!cropDraft_) return;
    const QRectF draft = *cropDraft_;
    setCrop(std::nullopt);
    const QRect whole(0, 0, base_.width(), base_.height());
    // Grows outward to whole pixels: 10.4 to 20.2 becomes 10 to 21.
    const QRect r = draft.normalized().toAlignedRect().intersected(whole);
    if (r.width() < 4 || r.height() < 4) return;
    if (r.size() == whole.size()) return;
    const QImage cut = platform::image::crop(base_, r);
    if (cut.isNull()) return;
    // Only after every early return, so a crop that changes nothing leaves no undo step.
    push();
    setSelected(std::nullopt);
    std::vector<Mark> moved;
    moved.reserve(marks_.size());
    // Shifted against the crop so that marks stay on the same content; those now outside are kept.
    for (const Mark& m : marks_) moved.push_back(Annotate::moved(m, -r.x(), -r.y()));
    // Offsets add up over crops: (100, 50) and then (20, 10) give (120, 60).
    baseAt_ += r.topLeft();
    setBase(cut, r.topLeft());
    setMarks(std::move(moved));
}

// Expects a painter in picture pixels with its origin at the picture's corner; `s` is one screen
// point in that unit.
void CanvasView::paintCrop(QPainter& p) const {
    if (!cropDraft_) return;
    const QRectF d = *cropDraft_;
    const double s = 1 / viewScale_;
    p.save();
    QPainterPath outside;
    // The draft lies inside the picture and is counted twice, so odd-even filling leaves it clear
    // and darkens the rest.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(0, 0, base_.width(), base_.height()));
    outside.addRect(d);
    p.fillPath(outside, QColor(0, 0, 0, 128));
    QPen dashed(Qt::white, 1.5 * s);
    dashed.setDashPattern({6 / 1.5, 4 / 1.5});  // 6 and 4 screen points, in pen widths
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(d);
    p.restore();

    // The size label just above the draft, or at the picture's top edge.
    const QString label = QStringLiteral("%1 × %2").arg(int(d.width())).arg(int(d.height()));
    QFont font = Annotate::digitFont();  // tabular digits: the label does not jitter while dragging
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(11);
    const QFontMetricsF fm(font);
    const QSizeF t(fm.horizontalAdvance(label), fm.height());
    const QRectF box(d.x(), std::max(d.y() - t.height() * s - 8 * s, 0.0), t.width() * s + 10 * s, t.height() * s + 4 * s);
    p.save();
    QPainterPath bg;
    bg.addRoundedRect(box, 4 * s, 4 * s);
    p.fillPath(bg, QColor(0, 0, 0, qRound(0.7 * 255)));
    // The text at screen size: translate to the box in view points.
    p.translate(box.x() + 5 * s, box.y() + 2 * s);
    // Cancels the painter's viewScale_, so the label keeps its 11 pixel font at any zoom.
    p.scale(s, s);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(0, fm.ascent()), label);
    p.restore();
}

}  // namespace editor
