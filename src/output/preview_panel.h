#pragma once
// The floating preview after a capture or recording: a thumbnail that opens
// or drags the file, and a row of buttons. One long-lived object; each show
// replaces the preview on screen.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "kit/buttons.h"
#include "kit/drag_image_view.h"
#include "kit/hud_panel.h"

namespace output {

// Where everything lies, in points, from the panel's bottom-left corner.
struct PreviewLayout {
    double thumbHeight = 0;        // h: natural height limited to 40 … 280
    QSizeF panelSize;              // 240 × (h + 56)
    QRectF thumbnail;              // (10, 46, 220, h)
    QRectF buttonRow;              // (10, 8, 220, 32)
    bool proportional = false;     // natural height below 40: fit, do not stretch
    std::optional<int> topRows;    // a tall picture shows only this many top rows
};

PreviewLayout previewLayout(QSize picture);

// The button row's "fill" distribution: equal buttons with equal gaps
// across the row, in whole pixels.
struct ButtonFill {
    int width = 0;
    int gap = 0;
    int left = 0;  // where the first button starts
    int x(int i) const { return left + i * (width + gap); }
};
ButtonFill fillRow(int rowWidth, int count, int gap);

// The picture the thumbnail shows: its top rows when the layout says so,
// the whole picture when cropping fails.
QImage thumbnailPicture(const QImage& picture, const PreviewLayout& layout);

class PreviewPanel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds hideInterval{8000};
    // `interval`: how often the panel checks whether to close.
    explicit PreviewPanel(std::chrono::milliseconds interval = hideInterval, QObject* parent = nullptr);
    ~PreviewPanel() override;

    void show(const QImage& image, const std::optional<QString>& url, double scale);
    void close();

    // Button actions.
    void edit();
    void pin();
    void openFile();
    void toTray();
    void reveal();

    // The tray application's location, asked anew on each use.
    static std::optional<QString> trayApp();

    std::function<void(const QImage&, const QString&, double)> onEdit;
    std::function<void(const QImage&, double)> onPin;

    // What is on screen (tests and the self-check look at it).
    QWidget* panel() const;
    kit::DragImageView* thumbnail() const { return thumbnail_; }
    QList<kit::SymbolButton*> buttons() const;
    const std::optional<QString>& url() const { return url_; }
    double scale() const { return scale_; }

private:
    void build(const QImage& image, const PreviewLayout& layout);
    void tick();

    QPointer<kit::HudPanel> panel_;
    QPointer<kit::DragImageView> thumbnail_;
    QTimer hideTimer_;  // running while a preview is shown
    std::optional<QString> url_;
    std::optional<QImage> image_;
    double scale_ = 2.0;
};

}  // namespace output
