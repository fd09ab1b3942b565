#pragma once
// The window in which one picture is annotated: the canvas between a tool
// bar and an action bar. It turns tool, colour, size and backdrop choices
// into canvas settings, remembers each tool's colour, and exports the
// picture: saved beside its source as "<name> 編集.png" (the source is never
// written), copied, pinned or dragged out. Exports render at full
// resolution off the main thread from copies of the canvas state; the
// canvas is locked while a save runs. Main thread only.
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "editor/mark.h"
#include "editor/tool.h"

class QScrollArea;
namespace kit {
class SymbolButton;
}

namespace editor {

class CanvasView;
class DragOutView;
class Segments;

// The window's size for a picture: the canvas at most 80 % of the visible
// frame's width (at least 640), its area at most 85 % of the height less the
// bars (at least 260). Points.
struct EditorFrame {
    double width = 0;
    double canvasHeight = 0;
    double contentHeight = 0;  // canvas plus both bars
};
EditorFrame editorFrame(QSize picture, double unit, const QRectF& visibleFrame);

class EditorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int barH = 46;

    // `url`: the file the picture came from; `unit`: its pixels per point.
    EditorWindow(const QImage& image, const QString& url, double unit);
    ~EditorWindow() override;

    // Brings the window to the front with the keyboard in the canvas.
    void show();

    const QString& url() const { return url_; }
    CanvasView* canvas() const { return canvas_; }
    Segments* tools() const { return tools_; }
    Segments* colors() const { return colors_; }
    Segments* sizes() const { return sizes_; }
    kit::SymbolButton* bgButton() const { return bgButton_; }
    kit::SymbolButton* undoButton() const { return undoButton_; }
    kit::SymbolButton* redoButton() const { return redoButton_; }
    kit::SymbolButton* pinButton() const { return pinButton_; }
    kit::SymbolButton* copyButton() const { return copyButton_; }
    kit::SymbolButton* saveButton() const { return saveButton_; }
    DragOutView* dragView() const { return dragView_; }
    QScrollArea* scroll() const { return scroll_; }
    QWidget* popover() const { return popover_; }
    const std::optional<QString>& dragFile() const { return dragFile_; }
    bool saving() const { return saving_; }
    // Marks, a crop or typing since the window opened or last saved.
    bool unsaved() const;
    // "変更を保存しますか？", while it is asked; closing with unsaved
    // changes asks it instead of closing.
    QWidget* closeQuestion() const { return question_; }

    std::function<void()> onClose;
    std::function<void(const QImage&, const QString&)> onSaved;
    std::function<void(const QImage&)> onPin;

    // Control actions.
    void pickTool();
    void pickColor();
    void pickSize();
    void undoMark();
    void redoMark();
    void showBackdrop();
    void bgToggle();
    void bgFill();
    void bgPad();
    void bgRound();
    void bgShadow();
    void copyImage();
    void pinImage();
    void save();

    // Zoom: by a factor around a point of the visible area (its centre
    // when none), to the picture's real size, or back to fitting the window.
    void zoomBy(double factor, std::optional<QPoint> around = std::nullopt);
    void zoomActual();
    void zoomFit();

    void choose(Tool tool);
    void syncStyle();
    void syncUndo();

    // Exports.
    void renderInBackground(bool png, std::function<void(std::optional<QImage>, std::optional<QByteArray>)> done);
    void finishSave(const std::optional<QImage>& picture, const std::optional<QByteArray>& data);
    void failAlert(const QString& detail);
    // The picture as a file in the temporary folder, for dragging out.
    std::optional<QString> tempFile();
    // The folder of temporary drag files: "きるねショット" in the user's
    // runtime folder.
    static QString tempFolder();

protected:
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* makeToolBar();
    QWidget* makeActionBar();
    void windowWillClose();
    void askToSave();
    void zoomTo(std::optional<double> zoom, std::optional<QPoint> around);
    // Scrolls canvas point `view` to point `at` of the visible area, as far as the scroll bars go.
    void scrollTo(QPointF view, QPoint at);
    void flushCanvas();  // commits typing and applies a pending crop before an export
    void tintBackdropButton(bool on);
    QString baseName() const;

    QString url_;
    CanvasView* canvas_ = nullptr;
    Segments* tools_ = nullptr;
    Segments* colors_ = nullptr;
    Segments* sizes_ = nullptr;
    kit::SymbolButton* bgButton_ = nullptr;
    kit::SymbolButton* undoButton_ = nullptr;
    kit::SymbolButton* redoButton_ = nullptr;
    kit::SymbolButton* pinButton_ = nullptr;
    kit::SymbolButton* copyButton_ = nullptr;
    kit::SymbolButton* saveButton_ = nullptr;
    DragOutView* dragView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> popover_;
    bool frameObs_ = false;
    QMap<Tool, int> toolColor_;
    std::optional<QString> dragFile_;
    bool saving_ = false;
    bool closed_ = false;
    // What the user has kept: as opened, or as last saved.
    QImage keptBase_;
    std::vector<Mark> keptMarks_;
    bool discard_ = false;  // the user chose to close without saving
    QPointer<QWidget> question_;
};

// Swatch pictures of the action bar and the backdrop popover, `points` on a
// side at `scale` pixels per point.
QImage swatch(const QColor& color, double points, double scale);
QImage dot(double diameter, const QColor& color, double points, double scale);
QImage gradientSwatch(const std::vector<QColor>& colors, double points, double scale);

}  // namespace editor
