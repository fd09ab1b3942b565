/*
 * Looks up the region's display, builds a content filter and stream settings for it, then takes
 * single screenshots with them. prepare() does the lookup and stores both in the capturer; shot()
 * only reads them, so it has to wait until prepare() has reported success. Each shot reuses the
 * stored state without another lookup.
 */
#include "capture/capturer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace capture {

int roundHalfAway(double v) { return int(std::round(v)); }

void Capturer::prepare(std::function<void(std::optional<platform::CaptureError>)> done) {
    auto self = shared_from_this();  // held until the answer has been handled
    platform::captureService().shareableDisplays(
        [self, done](std::optional<platform::ShareableContent> content, std::optional<platform::CaptureError> error) {
            if (!content) {
                done(error ? *error : platform::CaptureError{errorDomain, 1, "no shareable content"});
                return;
            }
            const uint32_t id = self->region_.displayID();
            auto d = std::find_if(content->displays.begin(), content->displays.end(),
                                  [id](const platform::CaptureDisplay& x) { return x.displayID == id; });
            if (d == content->displays.end()) {
                done(platform::CaptureError{errorDomain, 2, "no display with the region's identifier"});
                return;
            }
            std::vector<qint64> exclude;
            // Read when the answer arrives, not when prepare() is called; changing includeSelf
            // later has no effect until the next prepare().
            if (!self->includeSelf)
                for (const auto& a : content->applications)
                    if (a.processID == qint64(getpid())) exclude.push_back(a.processID);
            // Reached only on success, so a set filter_ is what marks the capturer as prepared. A
            // later prepare() that fails leaves the earlier filter and settings in use.
            self->filter_ = platform::ContentFilter::display(*d, exclude, {});
            auto& c = self->config_;
            c.sourceRect = self->region_.sourceRect();
            // Points to pixels: 100.25 points at scale 2 give 200.5, hence 201.
            c.width = roundHalfAway(self->region_.rect.width() * self->region_.scale());
            c.height = roundHalfAway(self->region_.rect.height() * self->region_.scale());
            c.showsCursor = false;
            done(std::nullopt);
        });
}

// The service's error is dropped here; callers learn of a failure only through an empty picture.
void Capturer::shot(std::function<void(std::optional<QImage>)> done) {
    if (!filter_) {
        done(std::nullopt);
        return;
    }
    // A pending shot keeps only its filter and configuration, not the capturer.
    platform::captureService().screenshot(*filter_, config_,
                                          [done](std::optional<QImage> img, std::optional<platform::CaptureError>) { done(img); });
}

}  // namespace capture
