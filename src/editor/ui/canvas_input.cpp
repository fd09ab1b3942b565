// The canvas's mouse and key handling.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <cmath>

#include "editor/hit_test.h"
#include "editor/ui/canvas_view.h"
#include "platform/desktop.h"

namespace editor {

namespace {

// Turns mouse and key events into edits of the canvas's marks. A press is converted to picture
// coordinates and, depending on the tool, selects a mark, opens a text field, places a number or
// records a start point. Moves then drag the selected mark or rebuild a draft, and the release
// turns the draft or stroke into a mark. Edits here take their undo snapshot with push() before
// they touch marks_, and a new mark is selected after it has been appended, so its index is valid.
// Keys run through undo and copy first, then the lock check, then editing keys and tool or size
// shortcuts.
double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool isStroke(Tool t) { return t == Tool::pen || t == Tool::marker; }

// Control, Alt or Meta: a key combination rather than a typed letter.
bool commandHeld(const QKeyEvent* e) {
    // Shift is left out on purpose: Shift with a letter still picks a tool.
    return e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace

void CanvasView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return rightMouseDown(e);
    if (e->button() == Qt::LeftButton) mouseDown(e, 1);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends this event in place of the second press, so mouseDown runs once with count 1 and
    // once with count 2.
    if (e->button() == Qt::LeftButton) mouseDown(e, 2);
}

void CanvasView::mouseDown(QMouseEvent* e, int clickCount) {
    if (locked_) return platform::sounds().beep();
    // Asked before commitText, which closes the field and would make the answer false.
    const bool hadField = isEditingText();
    // Must come before the hit tests below: committing can append a mark, and indices have to
    // refer to the final list.
    commitText();
    setFocus(Qt::MouseFocusReason);
    const QPointF p = imagePoint(e->position());
    switch (tool_) {
    case Tool::select: {
        const auto i = hitIndex(p);
        setSelected(i);
        if (!i) return;
        if (clickCount == 2 && std::holds_alternative<shape::Text>(marks_[*i].shape)) return editText(*i);
        // Keeps the grab point and a copy of the mark. The last member says that no undo snapshot
        // has been taken yet, so a click that merely selects leaves no undo step.
        moving_ = Moving{*i, p, marks_[*i], false};
        return;
    }
    case Tool::pen: case Tool::marker:
        downAt_ = p;
        points_ = {p};
        return;
    case Tool::text: {
        if (hadField) return;  // the click only ended the typing
        if (auto i = hitIndex(p); i && std::holds_alternative<shape::Text>(marks_[*i].shape)) return editText(*i);
        beginText(p, Mark{shape::Text{p, QString()}, color_, size_}, QString());
        return;
    }
    case Tool::number: {
        // Complete on the press: downAt_ stays unset, so the release adds nothing more.
        push();
        const Mark m{shape::Number{p, nextNumber()}, color_, size_};
        marks_.push_back(m);
        redisplay(m);
        changed();
        setSelected(int(marks_.size()) - 1);
        return;
    }
    case Tool::crop: return cropDown(p, clickCount);
    // No draft exists until the pointer moves, so a plain click with these tools adds no mark.
    default: downAt_ = p; return;
    }
}

void CanvasView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF p = imagePoint(e->position());
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (moving_) {
        Moving& m = *moving_;
        // replaceMark indexes marks_ without a check, so a drag whose index no longer fits ends
        // here.
        if (m.index < 0 || m.index >= int(marks_.size())) {
            moving_.reset();
            return;
        }
        // One snapshot for the whole drag, taken at the first move.
        if (!m.pushed) {
            push();
            m.pushed = true;
        }
        // Always from the mark as it was when the drag began, so it follows the pointer exactly.
        replaceMark(m.index, Annotate::moved(m.orig, p.x() - m.from.x(), p.y() - m.from.y()));
        return;
    }
    if (!downAt_) return;
    if (tool_ == Tool::crop) return cropDragged(p, shift);
    if (isStroke(tool_)) {
        // Shift replaces the stroke so far with a straight line from its start to the pointer.
        if (shift) points_ = {*downAt_, p};
        else if (!points_.empty() && distance(points_.back(), p) * viewScale_ >= 1.5) points_.push_back(p);
    }
    setDraft(make(*downAt_, p, shift));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    moving_.reset();
    if (!downAt_) return;
    const QPointF start = *downAt_;
    downAt_.reset();
    // Copied first because the next line clears draft_ and repaints the area it covered.
    const std::optional<Mark> d = draft_;
    setDraft(std::nullopt);
    const QPointF p = imagePoint(e->position());
    if (isStroke(tool_)) {
        if (points_.size() == 1) points_.push_back(QPointF(start.x() + 0.1, start.y()));  // a click leaves a dot
        push();
        Mark m{tool_ == Tool::pen ? Shape(shape::Pen{points_}) : Shape(shape::Marker{points_}), color_, size_};
        marks_.push_back(m);
        redisplay(m);
        changed();
        setSelected(int(marks_.size()) - 1);
        points_.clear();
        return;
    }
    if (tool_ == Tool::crop) return cropUp();
    // Drags shorter than 4 view points count as a slip of the hand: at scale 0.5, 6 picture pixels
    // measure 3 and add nothing.
    if (d && distance(start, p) * viewScale_ >= 4) {
        push();
        marks_.push_back(*d);
        redisplay(*d);
        changed();
        setSelected(int(marks_.size()) - 1);
    }
}

void CanvasView::rightMouseDown(QMouseEvent* e) {
    // A right click on empty space keeps the current selection.
    if (auto i = hitIndex(imagePoint(e->position()))) setSelected(i);
}

// Returns true when the key was used up. Shift is not part of the mask, so Ctrl+Shift+Z passes the
// test too and means redo. A set onUndoKey takes over from the canvas's own undo and redo.
bool CanvasView::undoKey(QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() != Qt::Key_Z || mods != Qt::ControlModifier) return false;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (onUndoKey) onUndoKey(shift);
    else if (shift) redo();
    else undo();
    return true;
}

bool CanvasView::event(QEvent* e) {
    // Our own keys win over shortcuts elsewhere in the window.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::ControlModifier && (k->key() == Qt::Key_Z || k->key() == Qt::Key_C)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void CanvasView::keyPressEvent(QKeyEvent* e) {
    if (undoKey(e)) return;
    // Before the lock check, so copying also works on a locked canvas.
    if (e->matches(QKeySequence::Copy)) return copy();
    // A modifier alone is half of a key still to come, not an edit.
    switch (e->key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return QWidget::keyPressEvent(e);
    default: break;
    }
    if (locked_) return platform::sounds().beep();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // With unit_ 2 an arrow key moves the mark by 2 picture pixels, or by 20 with Shift.
    const double step = unit_ * (shift ? 10 : 1);
    switch (e->key()) {
    case Qt::Key_Backspace: case Qt::Key_Delete: return deleteSelected();
    case Qt::Key_Escape:
        // Escape peels off one layer per press: the crop draft, then the selection, and after that
        // the key goes to the base class.
        if (cropDraft_) return setCrop(std::nullopt);
        if (selected_) return setSelected(std::nullopt);
        return QWidget::keyPressEvent(e);
    case Qt::Key_Return: case Qt::Key_Enter:
        if (cropDraft_) applyCrop();
        return;
    // nudge returns false with nothing selected, and the base class then lets the arrow key travel
    // on to the parent widget.
    case Qt::Key_Left: if (!nudge(-step, 0)) QWidget::keyPressEvent(e); return;
    case Qt::Key_Right: if (!nudge(step, 0)) QWidget::keyPressEvent(e); return;
    case Qt::Key_Down: if (!nudge(0, step)) QWidget::keyPressEvent(e); return;
    case Qt::Key_Up: if (!nudge(0, -step)) QWidget::keyPressEvent(e); return;
    default: break;
    }
    if (!commandHeld(e)) {
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
            // key() gives the same code with or without Shift, so the letter is compared in lower
            // case: Key_C is two past Key_A and becomes "c".
            const QString letter = QString(QChar('a' + (e->key() - Qt::Key_A)));
            for (Tool t : tools::allCases())
                if (tools::info(t).key == letter) {
                    if (onToolKey) onToolKey(t);
                    return;
                }
        }
        bool ok = false;
        const int n = e->text().toInt(&ok);
        if (ok && n >= 1 && n <= 3) {
            // Keys 1 to 3 map to size indices 0 to 2. Empty or non-numeric text leaves ok false
            // and falls through.
            setStyle(std::nullopt, n - 1);
            if (onSelect) onSelect();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

}  // namespace editor
