#pragma once
// The editor's canvas: the picture with its backdrop and marks, scaled to
// the window's width, turning mouse and keys into new mark lists. Every
// change first takes an undo snapshot; a crop replaces the base picture and
// is undone like any other change. Knows nothing of files or windows and
// reports through callbacks. Main thread only.
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "editor/backdrop.h"
#include "editor/hide_cache.h"
#include "editor/mark.h"
#include "editor/tool.h"

namespace editor {

// One undo step: the base picture (shared, never changed) and the marks.
// `at`: where the base's top-left lies in the picture the canvas opened
// with (crops move it), so that undoing a crop can keep the view on the
// same content.
struct Snap {
    QImage base;
    std::vector<Mark> marks;
    QPoint at;
};

class CanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t undoLimit = 200;

    // `width`: the view width in points the window offers.
    CanvasView(const QImage& base, double unit, double width, QWidget* parent = nullptr);
    ~CanvasView() override;

    // A copy no wider than `toWidth` for painting; the picture itself when it
    // is no wider already; none when it cannot be made.
    static std::optional<QImage> shrink(const QImage& picture, int toWidth);

    const QImage& base() const { return base_; }
    const QImage& shown() const { return shown_; }
    int showWidth() const { return showWidth_; }
    double unit() const { return unit_; }
    const std::vector<Mark>& marks() const { return marks_; }
    void setMarks(std::vector<Mark> marks);
    const std::optional<Mark>& draft() const { return draft_; }
    const std::optional<QRectF>& cropDraft() const { return cropDraft_; }
    void setCrop(std::optional<QRectF> rect);
    std::optional<int> selected() const { return selected_; }
    void setSelected(std::optional<int> index);
    // The selected index when it names a mark.
    std::optional<int> validSelection() const;
    const Backdrop& backdrop() const { return backdrop_; }
    void setBackdrop(const Backdrop& backdrop);
    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    int color() const { return color_; }
    // The current size step (size() stays the widget's).
    int markSize() const { return size_; }
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    HideCache& cache() { return cache_; }
    size_t undoDepth() const { return undoStack_.size(); }
    size_t redoDepth() const { return redoStack_.size(); }

    // Geometry. `fit` is the visible area (the scroll view's content size).
    QSizeF fit() const { return fit_; }
    void setFit(QSizeF fit);
    double viewScale() const { return viewScale_; }
    // View points per picture pixel: none fits the whole picture into `fit`
    // (never above its real size, 1 / unit), else that zoom, kept within
    // zoomRange(). Marks stay in picture pixels whatever the zoom.
    std::optional<double> zoom() const { return zoom_; }
    void setZoom(std::optional<double> zoom);
    double fitScale() const;
    std::pair<double, double> zoomRange() const;
    QPointF origin() const { return origin_; }
    double padPx() const;
    void relayout();
    QPointF viewPoint(QPointF p) const;
    QPointF imagePoint(QPointF view) const;

    // Edits.
    Mark make(QPointF from, QPointF to, bool shift) const;
    void add(const Mark& mark);
    void setStyle(std::optional<int> color, std::optional<int> size);
    bool nudge(double dx, double dy);
    void deleteSelected();
    void duplicateSelected();
    int nextNumber() const;
    std::optional<int> hitIndex(QPointF p) const;

    // Text.
    void beginText(QPointF at, const Mark& mark, const QString& text = {});
    void editText(int index);
    void commitText();
    void cancelText();
    bool isEditingText() const { return field_ != nullptr; }
    QLineEdit* field() const { return field_; }
    const Mark& fieldMark() const { return fieldMark_; }

    // Undo, redo and crop.
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void push();
    void undo();
    void redo();
    // `at`: where the new picture's top-left lies in the current one's pixels
    // (a crop's corner; its negation when a crop is undone).
    void setBase(const QImage& picture, QPoint at = {});
    void applyCrop();

    // The copy action (Ctrl+C) and the delete action.
    void copy();

    std::function<void()> onChange;      // the marks or the base changed
    std::function<void()> onSelect;      // selection or current style changed
    std::function<void(Tool)> onToolKey; // a tool letter was typed
    // The base picture was replaced; `keep` is the view point that now shows
    // what the middle of the visible part showed before (where a crop or its
    // undo moved that content), for the owner to scroll there.
    std::function<void(QPointF keep)> onBaseChange;
    std::function<void(bool)> onUndoKey; // Ctrl+Z (false) or Ctrl+Shift+Z (true)
    std::function<void()> onCopy;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    struct Moving {
        int index;
        QPointF from;
        Mark orig;
        bool pushed;
    };

    void mouseDown(QMouseEvent* e, int clickCount);
    void rightMouseDown(QMouseEvent* e);
    bool undoKey(QKeyEvent* e);
    void cropDown(QPointF p, int clickCount);
    void cropDragged(QPointF p, bool shift);
    void cropUp();
    QPointF clampToPicture(QPointF p) const;
    void restore(const Snap& snap);
    void styleField();
    void placeField();
    void updateCursor();
    void paintSelection(QPainter& p) const;
    void paintCrop(QPainter& p) const;
    // Repaints only the view area a mark can paint into (all of it for a
    // spotlight, whose darkening covers the picture).
    void redisplay(const Mark& mark);
    void redisplay() { update(); }
    void replaceMark(int index, const Mark& mark);
    void setDraft(std::optional<Mark> draft);
    void changed() {
        if (onChange) onChange();
    }

    QImage base_;
    QPoint baseAt_;  // where base_'s top-left lies in the picture the canvas opened with
    double unit_;
    std::vector<Mark> marks_;
    std::optional<Mark> draft_;
    std::optional<QRectF> cropDraft_;
    std::optional<int> selected_;
    Backdrop backdrop_;
    Tool tool_ = Tool::arrow;
    int color_ = 0;
    int size_ = 1;
    HideCache cache_;
    std::vector<Snap> undoStack_, redoStack_;
    std::optional<QPointF> downAt_;
    std::vector<QPointF> points_;
    std::optional<Moving> moving_;
    bool locked_ = false;
    QPointer<QLineEdit> field_;
    Mark fieldMark_{shape::Text{QPointF(0, 0), QString()}, 0, 1};
    std::optional<Mark> editingOriginal_;
    QImage shown_;
    int showWidth_;
    QSizeF fit_;
    std::optional<double> zoom_;
    double viewScale_ = 1;
    QPointF origin_;
};

}  // namespace editor
