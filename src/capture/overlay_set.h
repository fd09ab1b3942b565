#pragma once
// One overlay per screen for a picker: above everything, the input held on
// them while open, the application in front before made active again after.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/overlay_window.h"
#include "platform/window_server.h"

namespace capture {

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

}  // namespace capture
