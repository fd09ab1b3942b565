#pragma once
// The window server on Wayland: the window list where the compositor tells
// it (sway's IPC), covers shown full screen over a still of their screen
// (compositors paint translucent full-screen windows black), and activation.
#include <memory>

#include "platform/window_server.h"

namespace platform::wayland {

class StillSource;
class SwayPlacement;

class WaylandWindowServer final : public WindowServer {
public:
    WaylandWindowServer(std::shared_ptr<ScreenService> screens, std::shared_ptr<StillSource> stills, bool sway);
    ~WaylandWindowServer() override;

    std::vector<WindowDescription> onScreenWindows() override;
    std::optional<RunningApplication> frontmostApplication() override;
    void activate(const RunningApplication& app) override;
    std::optional<QImage> screenPicture(const Screen& screen) override;
    std::shared_ptr<void> holdInput(QWindow* window) override;
    bool coversNeedPicture() const override { return true; }
    void showCovering(QWidget* cover, const Screen& screen) override;

private:
    std::shared_ptr<ScreenService> screens_;
    std::shared_ptr<StillSource> stills_;
    bool sway_;
    std::unique_ptr<SwayPlacement> placement_;
};

}  // namespace platform::wayland
