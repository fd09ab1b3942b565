#pragma once
// Screen capture on X11: MIT-SHM grabs of the root window; when one of the
// excluded applications' windows lies over the rectangle, the rectangle is
// composed from the other windows' Composite pixmaps instead. The windows
// are redirected to pixmaps only while one of this process's windows is on
// screen or a grab reads them.
#include <QSocketNotifier>
#include <memory>

#include "platform/capture_service.h"
#include "platform/screens.h"
#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"

namespace platform::x11 {

class X11CaptureService final : public CaptureService {
public:
    explicit X11CaptureService(std::shared_ptr<ScreenService> screens);
    ~X11CaptureService() override;

    bool preflight() override;
    void requestAccess() override {}
    void shareableContent(bool excludeDesktopWindows,
                          std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) override;
    void shareableDisplays(std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) override;
    ContentFilter windowFilter(const CaptureWindow& window) override;
    void screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                    std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) override;
    // Display filters only; none for a window filter or a display that is not there.
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& config) override;

    // Synchronous forms, for benchmarks; screenshot() runs the same grabs in
    // background jobs that own the connection they use, never the service.
    std::optional<QImage> grabPixels(const QRect& pixels, const std::vector<qint64>& excludedPids);
    std::optional<QImage> grabWindow(uint32_t windowID, const QRect& cut);
    // Whether the windows are redirected to pixmaps now.
    bool redirecting() const;

private:
    void content(bool windows, bool excludeDesktopWindows,
                 std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done);
    struct Shared;
    class OwnWindows;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ScreenService> screens_;
    std::unique_ptr<QSocketNotifier> notifier_;  // the window stack's notifications, taken in as they come
    std::unique_ptr<OwnWindows> ownWindows_;
};

}  // namespace platform::x11
