#pragma once
// The small handle in the editor's action bar from which the edited picture
// is dragged into another application as a file.
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace editor {

class DragOutView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 3;  // points

    explicit DragOutView(QWidget* parent = nullptr);

    // The file to drag; none refuses the drag with a beep.
    std::function<std::optional<QString>()> provide;
    const std::optional<QPointF>& downAt() const { return downAt_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // Runs the drag; blocks until it ends. Tests replace it.
    virtual void drag(QMimeData* data, const QPixmap& picture);

private:
    std::optional<QPointF> downAt_;  // window coordinates of the press
};

}  // namespace editor
