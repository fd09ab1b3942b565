#pragma once
// The borderless windows a picker lays over every screen. They bypass the
// window manager so that they sit above panels and docks too. Where no
// compositing manager can make them translucent, each paints what its screen
// showed when the picker opened, so the user sees the same picture either way.
#include <QImage>
#include <QWidget>
#include <optional>

#include "platform/screens.h"

namespace capture {

class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    OverlayWindow(platform::Screen screen, std::optional<QImage> backdrop);
    // The view fills the window.
    void setContent(QWidget* view);
    QWidget* content() const { return content_; }
    const platform::Screen& screen() const { return screen_; }
    bool translucent() const { return !backdrop_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    platform::Screen screen_;
    std::optional<QImage> backdrop_;
    QWidget* content_ = nullptr;
};

}  // namespace capture
