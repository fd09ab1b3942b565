#pragma once
// The dark rounded panel behind toasts, the preview and other floating
// panels. Where a compositing manager runs it is translucent over the live
// screen; where none runs it is opaque and its round corners come from a
// window shape, so nothing shows a black square.
#include <QWidget>

// True when a compositing manager owns the screen's _NET_WM_CM_S<n> selection.
bool compositingActive();

class HudPanel : public QWidget {
    Q_OBJECT
public:
    // `flags`: the window kind and hints; the panel adds frameless.
    explicit HudPanel(Qt::WindowFlags flags, QWidget* parent = nullptr);
    void setCornerRadius(double radius);
    double cornerRadius() const { return radius_; }
    // The fill drawn behind the content.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateShape();
    double radius_ = 10;
    bool translucent_;
};
