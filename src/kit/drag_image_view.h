#pragma once
// A thumbnail that opens its file on a click and drags the file out on a
// longer drag.
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace kit {

// What a file dragged out of us carries: the file as a URI list, plus the
// copy instruction that GNOME-style file managers read.
QMimeData* fileDragData(const QString& path);

class DragImageView : public QWidget {
    Q_OBJECT
public:
    // Distance in points beyond which a press becomes a drag.
    static constexpr double dragThreshold = 4;

    explicit DragImageView(QWidget* parent = nullptr);

    // `proportional`: fit the picture inside the view keeping its aspect;
    // otherwise fill the view on both axes.
    void setImage(const QImage& image, bool proportional);
    const QImage& image() const { return image_; }
    bool proportional() const { return proportional_; }
    void setCornerRadius(double radius);

    std::optional<QString> fileURL;      // none: dragging is off
    std::function<void()> onClick;
    std::optional<QPointF> downAt;       // window coordinates of a pending click

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // Runs the drag; blocks until it ends. Tests replace it.
    virtual void drag(QMimeData* data, const QPixmap& picture, QPoint hotSpot);

private:
    QImage image_;
    // image_ as drawn at the last paint's size in device pixels.
    QImage shown_;
    QSize shownFor_;
    bool proportional_ = false;
    double radius_ = 8;
};

}  // namespace kit
