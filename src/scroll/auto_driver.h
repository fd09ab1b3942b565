#pragma once
// When to consult the pilot during automatic scrolling: it collects the
// result of every stitched frame and asks the pilot only after the page had
// time to move (gap) and, while the page still flows, once it has caught up
// with most of the last scroll (keepUp), waiting at most `settle`.
#include <optional>

#include "scroll/auto_pilot.h"
#include "scroll/step_result.h"

namespace scroll {

class AutoDriver {
public:
    static constexpr double gap = 0.6;     // s between decisions, and one glide's length
    static constexpr double settle = 1.5;  // s at most to wait for a page that lags
    static constexpr double keepUp = 0.7;  // share of the last scroll a flowing page must cover

    // `scale`: pixels per point of the captured screen.
    explicit AutoDriver(AutoPilot pilot, double scale = 1);

    AutoPilot::Next begin(double now);
    // Once for every stitched frame; none: not yet. `now`: monotonic seconds.
    std::optional<AutoPilot::Next> frame(const StepResult& result, double now);
    // Only records the result, for frames that must not lead to a decision
    // yet (while the pointer looks for its place); true for `full`.
    bool record(const StepResult& result);

    AutoPilot& pilot() { return pilot_; }
    const AutoPilot& pilot() const { return pilot_; }
    double moved() const { return moved_; }
    int sentLast() const { return sentLast_; }

private:
    AutoPilot pilot_;
    double lastPost_ = 0;
    std::optional<StepResult> last_;
    bool sawAdded_ = false;
    double scale_;
    int sentLast_ = 0;
    double moved_ = 0;
};

}  // namespace scroll
