#include "scroll/click_learner.h"

#include <algorithm>
#include <cstdlib>

namespace scroll {

ClickLearner::ClickLearner(double scale, double start) : scale_(std::max(1.0, scale)), figure_(start) {}

void ClickLearner::frame(const StepResult& r) {
    using K = StepResult::Kind;
    if (r.is(K::added)) moved_ += r.n / scale_;
    else if (r.is(K::back) || r.is(K::lost)) spoiled_ = true;
}

void ClickLearner::restart(int64_t clicksSoFar) {
    base_ = clicksSoFar;
    moved_ = 0;
    spoiled_ = false;
}

double ClickLearner::decided(int64_t clicksSoFar) {
    const int64_t clicks = std::abs(clicksSoFar - base_);
    // Motion without a click of its own belongs to the clicks before it.
    if (clicks == 0 && !spoiled_) return figure_;
    // Nothing moved: the page is at its end, loading, or the wheel goes the
    // other way; that says nothing about the size of a click.
    if (!spoiled_ && clicks > 0 && moved_ > 0) {
        // All intervals together: an animated click that finishes in the
        // next interval still counts once, where it arrived.
        totalMoved_ += moved_;
        totalClicks_ += clicks;
        figure_ = std::clamp(totalMoved_ / double(totalClicks_), 1.0, 4000.0);
    }
    restart(clicksSoFar);
    return figure_;
}

}  // namespace scroll
