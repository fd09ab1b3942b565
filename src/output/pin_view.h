#pragma once
// The pinned picture: drawn at its pin size with rounded corners and a thin
// accent edge; moved by dragging, closed by a double click, Esc or its menu.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;

namespace output {

class PinView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 6;
    static constexpr double borderWidth = 1;

    // `size` in points.
    PinView(const QImage& image, QSize size, QWidget* parent = nullptr);

    std::function<void()> onClose;
    // The full-resolution picture that copying hands on.
    const QImage& cg() const { return cg_; }

    void copyImage();
    void closePin();
    // The context menu: "コピー" and "閉じる". The caller owns it.
    QMenu* contextMenu();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void showMenu(QPoint globalPos);
    QImage cg_;
    // cg_ as drawn at the last paint's size in device pixels.
    QImage shown_;
    QSize shownFor_;
    std::optional<QPoint> grabOffset_;  // pointer minus window origin while moving
};

}  // namespace output
