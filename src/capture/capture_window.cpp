/*
 * Finds one window by identifier in a newly requested list and takes its screenshot at the
 * window's own pixel scale. The two requests are chained by callbacks, and each path ends in one
 * call of done.
 */
#include "capture/capture_window.h"

#include <algorithm>

#include "platform/capture_service.h"

namespace capture {

void captureWindow(uint32_t id, std::function<void(std::optional<QImage>, double)> done) {
    auto& service = platform::captureService();
    service.shareableContent(true, [id, done](std::optional<platform::ShareableContent> content,
                                                   std::optional<platform::CaptureError>) {
        // With no window there is no filter to ask for a scale, so 2.0 fills the argument.
        if (!content) return done(std::nullopt, 2.0);
        auto w = std::find_if(content->windows.begin(), content->windows.end(),
                              [id](const platform::CaptureWindow& x) { return x.windowID == id; });
        if (w == content->windows.end()) return done(std::nullopt, 2.0);
        auto& service = platform::captureService();
        const platform::ContentFilter filter = service.windowFilter(*w);
        const double s = filter.pointPixelScale;
        platform::StreamConfiguration config;
        // The product is cut, not rounded: 100.5 points at scale 1.5 are 150.75, which gives 150
        // pixels.
        config.width = int(filter.contentRect.width() * s);
        config.height = int(filter.contentRect.height() * s);
        config.showsCursor = false;
        service.screenshot(filter, config, [done, s](std::optional<QImage> img, std::optional<platform::CaptureError>) {
            done(img, s);
        });
    });
}

}  // namespace capture
