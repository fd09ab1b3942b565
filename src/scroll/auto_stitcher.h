#pragma once
// Runs one stitcher on the frames as captured and one on the frames turned a
// quarter turn clockwise (so sideways pages scroll "up"), and settles the
// axis from how far each has grown, unless it is told the axis first.
#include <QImage>
#include <optional>

#include "scroll/scroll_axis.h"
#include "scroll/step_result.h"
#include "scroll/stitcher.h"

namespace scroll {

class AutoStitcher {
public:
    static constexpr int64_t defaultMaxPixels = 160'000'000;
    // Rows of growth after which an axis may win.
    static constexpr int64_t decide = 24;
    static constexpr int64_t forceGain = 64;

    explicit AutoStitcher(int64_t maxPixels = defaultMaxPixels);

    StepResult add(const QImage& picture);
    // Decides the axis unless it already is.
    void force(ScrollAxis axis);

    std::optional<ScrollAxis> axis() const { return axis_; }
    bool isFull() const { return chosen().isFull(); }
    // Length of the joined page along the scroll direction, in pixels.
    int64_t length() const { return chosen().height(); }
    // As the chosen stitcher holds them: turned clockwise for a sideways page.
    std::optional<QImage> head() const { return chosen().head(); }
    std::optional<QImage> lastStrip() const { return chosen().lastStrip(); }
    // The chosen stitcher's scroll-bar bands, in its columns.
    Bands bands() const { return chosen().bands(); }
    // The joined picture lying as the page does.
    std::optional<QImage> compose() const;

    static std::optional<QImage> rotate90(const QImage& picture, bool clockwise);

private:
    const Stitcher& chosen() const;
    int64_t vGain() const;
    int64_t hGain() const;
    void lock(ScrollAxis axis);

    Stitcher v_;
    Stitcher h_;
    std::optional<ScrollAxis> axis_;
    int64_t vFirst_ = 0;
    int64_t hFirst_ = 0;
};

}  // namespace scroll
