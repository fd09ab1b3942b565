#pragma once
// Screen capture on Wayland: stills from the desktop's best source, with
// our own windows hidden for the grab (no Wayland source can leave one
// client's windows out) and shown again after it.
#include <memory>
#include <optional>

#include "platform/capture_service.h"
#include "platform/screens.h"

namespace platform::wayland {

class StillSource;
class StreamSource;

class WaylandCaptureService final : public CaptureService {
public:
    // `stills` may be none: the desktop offers no way to the screen, and `missing` says what is missing.
    // `frames` may be none: no recording or scroll capture here.
    WaylandCaptureService(std::shared_ptr<ScreenService> screens, std::shared_ptr<StillSource> stills, QString missing,
                          std::shared_ptr<StreamSource> frames = nullptr);

    bool preflight() override { return stills_ != nullptr; }
    void requestAccess() override {}
    QString unavailableReason() const override { return missing_; }
    bool streams() const override { return frames_ != nullptr; }
    QString streamsMissing() const override;
    void shareableContent(bool excludeDesktopWindows,
                          std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) override;
    ContentFilter windowFilter(const CaptureWindow& window) override;
    void screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                    std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) override;
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& config) override;

    QString pathName() const;
    QString streamName() const;

private:
    std::shared_ptr<ScreenService> screens_;
    std::shared_ptr<StillSource> stills_;
    QString missing_;
    std::shared_ptr<StreamSource> frames_;

    struct Target {
        Screen screen;
        QRect pixels;  // the screen's own pixels
        bool whole = false;
        bool leaveOutOurs = false;
    };
    std::optional<Target> target(const ContentFilter& filter, const StreamConfiguration& config, CaptureError* error) const;
};

}  // namespace platform::wayland
