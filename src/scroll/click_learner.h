#pragma once
// Learns how far one wheel click scrolls the page under the pointer, from
// how far the stitcher saw the page move against the clicks that were
// posted, so that the distance automatic scrolling asks for is the distance
// the page moves. Applications differ widely (a browser about 100–120
// pixels a click, a toolkit list three lines, some animate each click, some
// drop clicks that come fast), and the pilot's steps only keep the seam when
// they are about right.
#include <cstdint>

#include "platform/wheel_input.h"
#include "scroll/step_result.h"

namespace scroll {

class ClickLearner {
public:
    // High rather than low: a first scroll that falls short costs a beat, one
    // that jumps past the seam loses it.
    static constexpr double startFigure = platform::ClickCounter::defaultPixelsPerClick;

    // `scale`: pixels per point of the captured screen.
    explicit ClickLearner(double scale = 1, double start = startFigure);

    // Every stitched frame while automatic scrolling runs.
    void frame(const StepResult& result);
    // At each decision, with every click posted on the scroll axis so far;
    // returns the points per click to post by from now on.
    double decided(int64_t clicksSoFar);
    // Starts counting from here (automatic scrolling starts again).
    void restart(int64_t clicksSoFar);

    double perClick() const { return figure_; }

private:
    double scale_;
    double figure_;
    int64_t base_ = 0;
    double moved_ = 0;     // points forward since the last decision
    bool spoiled_ = false; // the page went back or the seam was lost meanwhile
    double totalMoved_ = 0;
    int64_t totalClicks_ = 0;
};

}  // namespace scroll
