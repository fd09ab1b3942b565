#pragma once
// The borderless windows a picker lays over every screen. They bypass the
// window manager so that they sit above panels and docks too. Where no
// compositing manager can make them translucent, each paints what its screen
// showed when the picker opened, so the user sees the same picture either way.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screens.h"
#include "platform/window_server.h"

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

// The overlays of one picker, one per screen, with the input held on them
// while open and the application that was in front remembered.
class OverlaySet {
public:
    // Remembers the frontmost application.
    OverlaySet();
    ~OverlaySet();
    OverlaySet(const OverlaySet&) = delete;
    OverlaySet& operator=(const OverlaySet&) = delete;

    // One overlay per screen holding the view `makeView` builds for it; the
    // overlay under the pointer (else the first) takes the keyboard focus.
    void open(const std::function<QWidget*(OverlayWindow&)>& makeView);
    // Orders every overlay out, empties the list and activates the remembered application.
    void close();

    std::vector<OverlayWindow*> windows() const;
    const std::optional<platform::RunningApplication>& prevApp() const { return prevApp_; }

private:
    std::vector<QPointer<OverlayWindow>> windows_;
    std::shared_ptr<void> hold_;
    std::optional<platform::RunningApplication> prevApp_;
};
