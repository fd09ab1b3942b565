#pragma once
// Turns a region into pictures at the display's full pixel resolution,
// leaving our own windows out unless includeSelf is set.
#include <QImage>
#include <functional>
#include <memory>
#include <optional>

#include "capture/region.h"
#include "platform/capture_service.h"

namespace capture {

class Capturer : public std::enable_shared_from_this<Capturer> {
public:
    static std::shared_ptr<Capturer> create(Region region) { return std::shared_ptr<Capturer>(new Capturer(std::move(region))); }

    // Errors of our own: domain "shot", code 1 (no content) or 2 (no such display).
    static constexpr const char* errorDomain = "shot";

    // Runs `done` on the main thread exactly once; none on success.
    void prepare(std::function<void(std::optional<platform::CaptureError>)> done);
    // One fresh picture, or none. Unprepared: calls back at once, before returning.
    void shot(std::function<void(std::optional<QImage>)> done);

    const Region& region() const { return region_; }
    const std::optional<platform::ContentFilter>& filter() const { return filter_; }
    const platform::StreamConfiguration& config() const { return config_; }
    bool includeSelf = false;

private:
    explicit Capturer(Region region) : region_(std::move(region)) {}
    Region region_;
    std::optional<platform::ContentFilter> filter_;
    platform::StreamConfiguration config_;
};

// Rounds halves away from zero, as the output size of a region asks.
int roundHalfAway(double v);

}  // namespace capture
