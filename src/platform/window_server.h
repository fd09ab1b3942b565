#pragma once
// What the pickers need of the window system: the on-screen windows as the
// window server describes them, the frontmost application and its
// re-activation, and overlays that sit above everything and keep the input.
#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screens.h"

class QWidget;
class QWindow;

namespace platform {

// One window as the window server lists it; every value may be missing.
struct WindowDescription {
    std::optional<uint32_t> number;
    std::optional<int> layer;         // 0 for ordinary (normal and dialog) windows
    std::optional<qint64> ownerPID;
    std::optional<double> alpha;
    std::optional<QRectF> bounds;     // global points (y up), as CaptureWindow::frame
    std::optional<QString> name;      // the title
};

// The application in front, remembered so that it can be made active again.
struct RunningApplication {
    qint64 pid = 0;
    uint32_t window = 0;  // its active window
};

class WindowServer {
public:
    virtual ~WindowServer() = default;
    // On-screen windows front to back, desktop elements excluded.
    virtual std::vector<WindowDescription> onScreenWindows() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual void activate(const RunningApplication& app) = 0;
    // What `screen` shows now, for overlays that cannot be translucent.
    virtual std::optional<QImage> screenPicture(const Screen& screen) = 0;
    // Raises `window` above everything and keeps keyboard and pointer on our
    // windows until the handle is released. May retry until the window is on screen.
    virtual std::shared_ptr<void> holdInput(QWindow* window) = 0;
    // Whether covers over the screen show a still of it even where a
    // compositor runs (some paint translucent full-screen windows black).
    virtual bool coversNeedPicture() const { return false; }
    // Shows a cover window over all of `screen`.
    virtual void showCovering(QWidget* cover, const Screen& screen);
};

WindowServer& windowServer();
void setWindowServer(std::shared_ptr<WindowServer> service);

}  // namespace platform
