/*
 * Folds the results of stitched frames into one report per interval and passes it to the pilot
 * when the interval closes. Each frame is recorded first, then weighed against the time and
 * distance since the last decision. Call begin first: it sets the clock and scroll size these are
 * measured by.
 */
#include "scroll/auto_driver.h"

#include <algorithm>
#include <cstdlib>

namespace scroll {

AutoDriver::AutoDriver(AutoPilot pilot, double scale) : pilot_(std::move(pilot)), scale_(std::max(1.0, scale)) {}

AutoPilot::Next AutoDriver::begin(double now) {
    lastPost_ = now;
    last_.reset();
    sawAdded_ = false;
    const AutoPilot::Next next = pilot_.begin();
    sentLast_ = std::max(std::abs(next.dx), std::abs(next.dy));
    moved_ = 0;
    return next;
}

bool AutoDriver::record(const StepResult& result) {
    using K = StepResult::Kind;
    switch (result.kind) {
    case K::added:
        last_ = result;
        sawAdded_ = true;
        // Pixels become points to match sentLast_: at scale 2, an n of 800 counts as 400, past the
        // 350 asked of a 500-point scroll.
        moved_ += result.n / scale_;
        break;
    case K::back:
    case K::lost: last_ = result; break;
    case K::full: return true;
    case K::first:
    // Keeps last_, so a quiet frame cannot hide an earlier result.
    case K::still: break;
    }
    return false;
}

std::optional<AutoPilot::Next> AutoDriver::frame(const StepResult& result, double now) {
    using K = StepResult::Kind;
    if (record(result)) return AutoPilot::Next::finish();
    // Frames come every 0.12 s: the fifth is at the gap, not a rounding error before it.
    const double since = now - lastPost_ + 1e-6;
    if (since < gap) return std::nullopt;
    // Still flowing and behind the last scroll: let it catch up, within reason.
    if (result.is(K::added) && since < settle && sentLast_ * keepUp > moved_) return std::nullopt;

    // Not read from last_, where a later back or lost replaces the added result.
    if (sawAdded_) pilot_.markJoined();
    const StepResult report = last_.value_or(StepResult::still());
    last_.reset();
    sawAdded_ = false;
    lastPost_ = now;
    const AutoPilot::Next next = pilot_.next(report);
    if (next.kind == AutoPilot::Next::Kind::scroll) sentLast_ = std::max(std::abs(next.dx), std::abs(next.dy));
    moved_ = 0;
    return next;
}

}  // namespace scroll
