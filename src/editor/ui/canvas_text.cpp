// The inline text field: typing a new text or re-editing one.
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <functional>

#include "editor/annotate.h"
#include "editor/ui/canvas_view.h"

namespace editor {

namespace {

// Return commits, Escape cancels; Ctrl+Z and Ctrl+Shift+Z go to the canvas's
// undo, which undoes the typing first.
class TextField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Hooks set by beginText. A key whose hook is unset is still swallowed by the field.
    std::function<void()> onReturn, onEscape;
    std::function<void(bool)> onUndoKey;

protected:
    // Claims Escape and the undo keys before a window shortcut can take them, so that they arrive
    // in keyPressEvent below.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape || isUndoKey(k)) {
                e->accept();
                return true;
            }
        }
        return QLineEdit::event(e);
    }
    // Undo must be caught here, since QLineEdit would otherwise handle Ctrl+Z itself and never
    // reach the canvas once its own history is used up.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (onReturn) onReturn();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            if (onEscape) onEscape();
            return;
        }
        if (isUndoKey(e)) {
            if (onUndoKey) onUndoKey(e->modifiers() & Qt::ShiftModifier);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    // The mask ignores Shift, so redo matches as well; the caller reads Shift to tell the two
    // apart.
    static bool isUndoKey(const QKeyEvent* k) {
        const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        return k->key() == Qt::Key_Z && mods == Qt::ControlModifier;
    }
};

}  // namespace

// Opens the field at a picture position. fieldMark_ carries the position, colour and size, while
// its string stays empty: the text lives in the field until commitText reads it.
void CanvasView::beginText(QPointF at, const Mark& mark, const QString& text) {
    fieldMark_ = mark;
    fieldMark_.shape = shape::Text{at, QString()};
    auto* f = new TextField(this);
    f->setPlaceholderText(QStringLiteral("文字"));
    // setText also clears the line edit's undo history, so undo in a re-edited field stops at the
    // original text and the next undo cancels the edit.
    f->setText(text);
    f->setFrame(false);
    f->setAttribute(Qt::WA_MacShowFocusRect, false);
    f->onReturn = [this] { commitText(); };
    f->onEscape = [this] { cancelText(); };
    f->onUndoKey = [this](bool shift) {
        if (onUndoKey) onUndoKey(shift);
        else if (shift) redo();
        else undo();
    };
    // Refits the field's width as the text grows or shrinks.
    connect(f, &QLineEdit::textChanged, this, [this] { placeField(); });
    // Has to precede styleField, which copies color_ and size_ back into fieldMark_. Without this
    // a re-edited text would take on the current style instead of its own.
    color_ = mark.color;
    size_ = mark.size;
    field_ = f;
    styleField();
    f->show();
    f->setFocus(Qt::OtherFocusReason);
    if (onSelect) onSelect();
}

// Applies the current colour and size to the open field. setStyle calls it too, so a style change
// shows while typing.
void CanvasView::styleField() {
    if (!field_) return;
    fieldMark_.color = color_;
    fieldMark_.size = size_;
    QFont font = field_->font();
    font.setBold(true);
    // The font follows the zoom but stays at 12 pixels or more, so that small text remains
    // readable while it is typed.
    font.setPixelSize(std::max(1, int(std::lround(std::max(Annotate::fontSize(fieldMark_, unit_) * viewScale_, 12.0)))));
    field_->setFont(font);
    QColor bg = palette().color(QPalette::Base);
    bg.setAlphaF(0.85f);
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Text, Annotate::color(fieldMark_));
    field_->setPalette(pal);
    field_->setAutoFillBackground(true);
    placeField();
}

// Recomputes the field's place from the picture position, so it also follows zoom and layout
// changes through relayout.
void CanvasView::placeField() {
    if (!field_) return;
    const auto* t = std::get_if<shape::Text>(&fieldMark_.shape);
    if (!t) return;
    const double fs = Annotate::fontSize(fieldMark_, unit_) * viewScale_;
    const QPointF v = viewPoint(t->at);
    const QString shownText = field_->text().isEmpty() ? field_->placeholderText() : field_->text();
    const double natural = field_->fontMetrics().horizontalAdvance(shownText) + 8;
    // At least 220 wide and 22 high. A font size of 20 in the view gives a height of 20 * 1.35 + 6
    // = 33, while a size of 10 gives 19.5 and is raised to 22.
    field_->setGeometry(QRectF(v.x() - 3, v.y() - 3, std::max(natural + 30, 220.0), std::max(fs * 1.35 + 6, 22.0))
                            .toAlignedRect());
}

// Closes the field and turns its trimmed text into a mark. Empty text adds nothing; in a re-edit
// this deletes the mark, because editText has already removed it, and undo can bring it back.
void CanvasView::commitText() {
    if (!field_) return;
    QLineEdit* f = field_;
    // Cleared before anything else happens, so a nested call finds no field and returns.
    field_ = nullptr;
    const QString text = f->text().trimmed();
    f->hide();
    // Deleted later because Return reaches this code from inside the field's own key handler.
    f->deleteLater();
    const std::optional<Mark> original = std::move(editingOriginal_);
    // A moved-from optional still holds a value. Without the reset the next new text would pass
    // for a re-edit and get no snapshot.
    editingOriginal_.reset();
    if (const auto* t = std::get_if<shape::Text>(&fieldMark_.shape); t && !text.isEmpty()) {
        if (!original) push();  // a re-edit was snapshotted by editText
        const Mark m{shape::Text{t->at, text}, fieldMark_.color, fieldMark_.size};
        marks_.push_back(m);
        redisplay(m);
        changed();
        setSelected(int(marks_.size()) - 1);
    }
    setFocus(Qt::OtherFocusReason);
}

// Discards the typing. A re-edited mark returns unchanged but at the end of marks_, so its index
// may differ from before.
void CanvasView::cancelText() {
    if (!field_) return;
    QLineEdit* f = field_;
    field_ = nullptr;
    f->hide();
    f->deleteLater();
    if (editingOriginal_) {
        marks_.push_back(*editingOriginal_);
        redisplay(*editingOriginal_);
        changed();
        if (!undoStack_.empty()) undoStack_.pop_back();  // the snapshot editText took
    }
    editingOriginal_.reset();
    setFocus(Qt::OtherFocusReason);
}

// Takes the mark out of marks_ and opens a field with its text. Until the field closes, the mark
// exists just as editingOriginal_ and in the snapshot.
void CanvasView::editText(int index) {
    if (index < 0 || index >= int(marks_.size())) return;
    const auto* t = std::get_if<shape::Text>(&marks_[index].shape);
    if (!t) return;
    push();
    // Copies are needed here: t points into marks_ and is no longer valid after the erase.
    const Mark original = marks_[index];
    const shape::Text text = *t;
    editingOriginal_ = original;
    // Deselect before erasing, or the old index would refer to the mark that moves up into the
    // gap.
    setSelected(std::nullopt);
    marks_.erase(marks_.begin() + index);
    redisplay(original);
    changed();
    beginText(text.at, original, text.string);
}

}  // namespace editor
