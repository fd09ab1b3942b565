#pragma once
// The view of one overlay of the window picker: highlights the window under
// the pointer and reports clicks and keys. Coordinates y up, origin at the
// screen's bottom-left.
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

namespace capture {

class WindowPickView : public QWidget {
    Q_OBJECT
public:
    explicit WindowPickView(QSizeF size, QWidget* parent = nullptr);

    std::optional<QRectF> hover;           // the highlighted window's frame, view coordinates
    std::function<void(QPointF)> onMove;   // global coordinates
    std::function<void()> onClick;
    std::function<void()> onCancel;
    std::function<void()> onEnter;

    static constexpr double radius = 10;
    static constexpr double fillAlpha = 0.22;
    static constexpr double inset = 1.5;
    static constexpr double lineWidth = 3;

    static void draw(QPainter& p, QSizeF size, std::optional<QRectF> hover);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QSizeF size_;
};

}  // namespace capture
