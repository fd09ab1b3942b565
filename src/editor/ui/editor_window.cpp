// The editor window: its size, layout, the canvas's callbacks, the choice
// of tools and colours, and closing.
#include "editor/ui/editor_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "editor/backdrop.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/segments.h"
#include "kit/buttons.h"
#include "platform/screens.h"
#include "platform/settings_store.h"

namespace editor {

namespace {

// One key press or wheel notch. Zooming out uses the inverse, so a step in and a step out cancel
// unless the zoom range cuts one short.
constexpr double zoomStep = 1.25;

// The key holds the tool's raw number, so renumbering the tools would hand stored colours to other
// tools.
QString colorKey(Tool tool) { return QStringLiteral("editor.color.") + QString::number(tools::rawValue(tool)); }

}  // namespace

// A 2000 × 1000 picture at unit 2 in a 1000 × 800 frame is 1000 points wide, so the width is 800.
// Its height of 500 shrinks by 0.8 to 400, under the limit of 680 - 92 = 588, and the content is
// 492 high.
EditorFrame editorFrame(QSize picture, double unit, const QRectF& vf) {
    if (unit <= 0) unit = 1;
    const double pw = picture.width() / unit;
    EditorFrame f;
    // The outer max lets the 640 floor win even when the screen or the picture is narrower.
    f.width = std::max(std::min(vf.width() * 0.8, pw), 640.0);
    // The ratio stops at 1, so a small picture is not counted as enlarged when the floor makes the
    // window wider than it.
    const double ph = picture.height() / unit * (pw > 0 ? std::min(f.width / pw, 1.0) : 1.0);
    f.canvasHeight = std::max(std::min(vf.height() * 0.85 - 2 * EditorWindow::barH, ph), 260.0);
    f.contentHeight = f.canvasHeight + 2 * EditorWindow::barH;
    return f;
}

EditorWindow::EditorWindow(const QImage& image, const QString& url, double unit) : QWidget(nullptr), url_(url) {
    const platform::Screen screen = platform::screenService().mainScreen();
    const EditorFrame f = editorFrame(image.size(), unit, screen.visibleFrame);
    canvas_ = new CanvasView(image, unit, f.width);

    setWindowTitle(baseName());
    // 352 is the 260 floor of the canvas area plus two bars of 46.
    setMinimumSize(640, 352);
    resize(int(std::ceil(f.width)), int(std::ceil(f.contentHeight)));

    scroll_ = new QScrollArea;
    // The canvas sets its own size, so a zoomed picture can outgrow the viewport and be scrolled.
    scroll_->setWidgetResizable(false);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setBackgroundRole(QPalette::Mid);  // the grey below the page
    scroll_->setWidget(canvas_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolBar());
    column->addWidget(scroll_, 1);
    column->addWidget(makeActionBar());

    // The callbacks are stored in the canvas and hold the window weakly, so one that runs after
    // the window is gone does nothing.
    QPointer<EditorWindow> self(this);
    canvas_->onToolKey = [self](Tool t) { if (self) self->choose(t); };
    canvas_->onUndoKey = [self](bool shift) {
        if (!self) return;
        if (shift) self->canvas_->redo();
        else self->canvas_->undo();
        self->syncStyle();
    };
    canvas_->onSelect = [self] { if (self) self->syncStyle(); };
    canvas_->onChange = [self] { if (self) self->syncUndo(); };
    canvas_->onBaseChange = [self](QPointF keep) {
        if (!self) return;
        self->syncUndo();
        // Zoomed in, a crop or its undo keeps the same content in the middle of the view.
        self->scrollTo(keep, self->scroll_->viewport()->rect().center());
    };
    canvas_->onCopy = [self] { if (self) self->copyImage(); };
    canvas_->setBackdrop(Backdrop::load());

    // The canvas follows the visible area as the window resizes.
    scroll_->viewport()->installEventFilter(this);
    // Tells whether the filter is installed. windowWillClose clears it, after which eventFilter
    // ignores the viewport.
    frameObs_ = true;
    auto* saveKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    auto* closeKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(closeKey, &QShortcut::activated, this, [this] { close(); });
    // Ctrl+= is where "+" lies without Shift on most layouts.
    const std::pair<const char*, std::function<void()>> zoomKeys[] = {
        {"Ctrl++", [this] { zoomBy(zoomStep); }},  {"Ctrl+=", [this] { zoomBy(zoomStep); }},
        {"Ctrl+-", [this] { zoomBy(1 / zoomStep); }}, {"Ctrl+0", [this] { zoomFit(); }},
        {"Ctrl+1", [this] { zoomActual(); }},
    };
    // The table dies with the constructor; each connection keeps its own copy of the action.
    for (const auto& [key, act] : zoomKeys) {
        auto* k = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
        connect(k, &QShortcut::activated, this, act);
    }
    // The starting point for unsaved(). The copy shares the canvas's image data and so its cache
    // key.
    keptBase_ = canvas_->base();
    keptMarks_ = canvas_->marks();

    // Both calls use the controls of the bars, so they must come after the bars are made.
    choose(Tool::arrow);
    syncUndo();
    // Centred on the screen.
    const QRectF vf = screen.visibleFrame;
    if (!vf.isEmpty()) move(int(vf.center().x() - width() / 2.0), int(vf.center().y() - height() / 2.0));
}

EditorWindow::~EditorWindow() = default;

// Drops just the last suffix: "a.b.png" gives "a.b". Exports build their file names from this too.
QString EditorWindow::baseName() const { return QFileInfo(url_).completeBaseName(); }

// QWidget::show is not virtual, so raising and focusing happen only when this is called on an
// EditorWindow, not through a QWidget pointer.
void EditorWindow::show() {
    QWidget::show();
    raise();
    activateWindow();
    canvas_->setFocus(Qt::ActiveWindowFocusReason);
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* e) {
    // The resize is passed on afterwards, because the scroll area needs it too.
    if (frameObs_ && watched == scroll_->viewport() && e->type() == QEvent::Resize)
        canvas_->setFit(QSizeF(scroll_->viewport()->size()));
    if (frameObs_ && watched == scroll_->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        if (w->modifiers() & Qt::ControlModifier) {
            const int steps = w->angleDelta().y();
            // A notch is 120 units, so a half notch of 60 zooms by the square root of 1.25, about
            // 1.118, and two of them equal a full one.
            if (steps) zoomBy(std::pow(zoomStep, steps / 120.0), w->position().toPoint());
            // Swallowed even without a vertical delta, so the view does not scroll while Ctrl is
            // held.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void EditorWindow::zoomBy(double factor, std::optional<QPoint> around) {
    // Starts from the scale in effect, not from zoom(), which is none while the picture is fitted.
    // From a fit of 0.4 one step leads to 0.5.
    zoomTo(canvas_->viewScale() * factor, around);
}

// At unit 2 the real size is 0.5 view points per pixel. The floor of 0.5 caps the result at 2 and
// keeps a zero unit out of the division.
void EditorWindow::zoomActual() { zoomTo(1 / std::max(0.5, canvas_->unit()), std::nullopt); }

void EditorWindow::zoomFit() { zoomTo(std::nullopt, std::nullopt); }

// The picture point must be read before setZoom changes the mapping, and turned back into a view
// point after it.
void EditorWindow::zoomTo(std::optional<double> zoom, std::optional<QPoint> around) {
    QWidget* port = scroll_->viewport();
    const QPoint at = around.value_or(port->rect().center());
    // The picture's point under `at` stays there.
    const QPointF picture = canvas_->imagePoint(canvas_->mapFrom(port, at));
    canvas_->setZoom(zoom);
    scrollTo(canvas_->viewPoint(picture), at);
}

void EditorWindow::scrollTo(QPointF view, QPoint at) {
    // A canvas point at 900 that should appear at 300 needs a scroll value of 600. The bar clamps
    // values outside its range.
    scroll_->horizontalScrollBar()->setValue(int(std::lround(view.x() - at.x())));
    scroll_->verticalScrollBar()->setValue(int(std::lround(view.y() - at.y())));
}

void EditorWindow::choose(Tool tool) {
    // Typing is committed before the tool and colour change under it.
    if (canvas_->isEditingText()) canvas_->commitText();
    canvas_->setTool(tool);
    tools_->setSelected(tools::rawValue(tool));
    if (tool != Tool::select) {
        // This window's own choice comes first, then the stored setting, then the tool's default.
        // The clamp keeps a stored number usable as a colour index: 9 becomes 6.
        std::optional<int> c;
        if (toolColor_.contains(tool)) c = toolColor_.value(tool);
        if (!c) {
            bool ok = false;
            const int stored = platform::settings().value(colorKey(tool)).toInt(&ok);
            if (ok) c = stored;
        }
        canvas_->setStyle(std::clamp(c.value_or(tools::defaultColor(tool)), 0, 6), std::nullopt);
    }
    syncStyle();
}

void EditorWindow::pickTool() {
    choose(tools::fromRaw(tools_->selected()).value_or(Tool::arrow));
    if (!canvas_->isEditingText()) canvas_->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::pickColor() {
    const int c = colors_->selected();
    canvas_->setStyle(c, std::nullopt);
    const Tool tool = canvas_->tool();
    if (tool != Tool::select) {
        // The map keeps this window's choice even if another window stores a different one; the
        // setting serves windows opened later.
        toolColor_[tool] = c;
        platform::settings().setValue(colorKey(tool), c);
    }
    // Keys go back to the canvas, but an open text field must keep the keyboard.
    if (!canvas_->isEditingText()) canvas_->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::pickSize() {
    canvas_->setStyle(std::nullopt, sizes_->selected());
    if (!canvas_->isEditingText()) canvas_->setFocus(Qt::OtherFocusReason);
}

void EditorWindow::syncStyle() {
    // A selected mark shows its own style; otherwise the controls show what the next mark will
    // get.
    if (auto i = canvas_->validSelection()) {
        const Mark& m = canvas_->marks()[size_t(*i)];
        colors_->setSelected(m.color);
        sizes_->setSelected(m.size);
    } else {
        colors_->setSelected(canvas_->color());
        sizes_->setSelected(canvas_->markSize());
    }
}

void EditorWindow::syncUndo() {
    // Always on: an undo with nothing to undo beeps.
    undoButton_->setEnabled(true);
    redoButton_->setEnabled(canvas_->canRedo());
}

void EditorWindow::undoMark() {
    canvas_->undo();
    syncStyle();
}

void EditorWindow::redoMark() {
    canvas_->redo();
    syncStyle();
}

bool EditorWindow::unsaved() const {
    if (canvas_->isEditingText() && !canvas_->field()->text().isEmpty()) return true;
    // Cache keys compare image identity, not pixels, which is cheap for large pictures. A crop
    // still being drawn counts because an export would apply it.
    return canvas_->base().cacheKey() != keptBase_.cacheKey() || canvas_->marks() != keptMarks_ || canvas_->cropDraft();
}

void EditorWindow::closeEvent(QCloseEvent* e) {
    // A running save closes the window itself once written.
    if (!closed_ && (saving_ || question_ || (!discard_ && unsaved()))) {
        e->ignore();
        if (!saving_ && !question_) askToSave();
        return;
    }
    windowWillClose();
    QWidget::closeEvent(e);
}

void EditorWindow::keyPressEvent(QKeyEvent* e) {
    // The canvas passes Escape on when it has no draft or selection to drop.
    if (e->key() == Qt::Key_Escape && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return void(close());
    QWidget::keyPressEvent(e);
}

void EditorWindow::askToSave() {
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(), QStringLiteral("変更を保存しますか？"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("closeQuestion"));
    box->setInformativeText(QStringLiteral("保存しないと、加えた変更は失われます。"));
    QPushButton* keep = box->addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* drop = box->addButton(QStringLiteral("保存しない"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("saveButton"));
    drop->setObjectName(QStringLiteral("discardButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(keep);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    question_ = box;
    QPointer<EditorWindow> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, keep, drop](QAbstractButton* b) {
        if (!self) return;
        // The box still exists at this point, and closeEvent refuses while question_ is set, so
        // without this the close below would be ignored.
        self->question_ = nullptr;
        // A successful save closes the window; a failed one leaves it open with its alert.
        if (b == keep) self->save();
        else if (b == drop) {
            // Must be set before close(), or closeEvent would ask the same question again.
            self->discard_ = true;
            self->close();
        }
    });
    // open() returns at once; the refused close is long over when the answer arrives through
    // buttonClicked.
    box->open();
}

void EditorWindow::windowWillClose() {
    if (popover_) popover_->close();
    if (frameObs_) {
        scroll_->viewport()->removeEventFilter(this);
        frameObs_ = false;
    }
    if (dragFile_) {
        // Late enough for the application the file was dropped into to read it.
        // Quitting sooner removes it then: nothing else would.
        const QString file = *dragFile_;
        // Owned by the application, not the window, so it outlives the window that started it.
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        // Runs on whichever comes first, the timeout or the quit. Path and timer are captured by
        // value because the window may be gone by then.
        auto remove = [file, timer] {
            QFile::remove(file);
            timer->deleteLater();
        };
        connect(timer, &QTimer::timeout, timer, remove);
        connect(qApp, &QCoreApplication::aboutToQuit, timer, remove);
        timer->start(5000);
    }
    if (!closed_) {
        // Set before the callback, so a close() made from inside onClose neither asks nor reports
        // a second time.
        closed_ = true;
        if (onClose) onClose();
    }
}

}  // namespace editor
