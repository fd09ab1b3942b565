#pragma once
// The dark rounded panel behind toasts, the preview and other floating
// panels. Where a compositing manager runs it is translucent over the live
// screen; where none runs it is opaque and its round corners come from a
// window shape, so nothing shows a black square. A panel follows the
// compositing manager leaving (and coming back, if it was made translucent).
// Its content shows tool tips although the panel is never the active window.
#include <QRegion>
#include <QWidget>

namespace kit {

// The window shape of a rounded rectangle: the pixels whose centres lie
// inside it, symmetric on all four corners.
QRegion roundedRegion(QSize size, double radius);

class HudPanel : public QWidget {
    Q_OBJECT
public:
    // `flags`: the window kind and hints; the panel adds frameless.
    explicit HudPanel(Qt::WindowFlags flags, QWidget* parent = nullptr);
    void setCornerRadius(double radius);
    double cornerRadius() const { return radius_; }
    // The fill drawn behind the content.
    QColor fill() const;
    // Drawn translucent over the screen now (else opaque and shaped).
    bool translucent() const { return translucent_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateShape();
    void follow(bool compositing);
    double radius_ = 10;
    bool canBeTranslucent_;
    bool translucent_;
};

}  // namespace kit
