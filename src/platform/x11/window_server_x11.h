#pragma once
// The window server on X11: EWMH for the window list and activation, core
// grabs on Qt's own connection so that input keeps reaching our overlays.
#include <memory>

#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

// The windows on screen as the window manager lists them, front-most first,
// frames in global points; `withDesktop`: the desktop's own windows too.
// The one list behind both the window server and the capture service.
std::vector<WindowDescription> describeWindows(const Connection& c, const std::vector<Screen>& screens, bool withDesktop);

class X11WindowServer final : public WindowServer {
public:
    explicit X11WindowServer(std::shared_ptr<ScreenService> screens);

    std::vector<WindowDescription> onScreenWindows() override;
    std::optional<RunningApplication> frontmostApplication() override;
    void activate(const RunningApplication& app) override;
    std::optional<QImage> screenPicture(const Screen& screen) override;
    std::shared_ptr<void> holdInput(QWindow* window) override;

private:
    Connection conn_;
    std::shared_ptr<ScreenService> screens_;
};

}  // namespace platform::x11
