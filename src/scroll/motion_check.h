#pragma once
// Tells that something other than our own posted scrolling moved the page,
// where the desktop lets no client watch the user's input (Wayland): from
// the stitcher's result of every frame and the distances posted. With
// scrolling that lands in exact pixels, the page never moves farther than
// was posted, so a page that does (or moves the other way) is under the
// user's hand.
//
// The page may take a posted distance either way round (pages and settings
// invert the wheel): both readings are kept until the page's motion rules
// one out, and a hand is seen only once both are.
#include <optional>

#include "scroll/step_result.h"

namespace scroll {

class MotionCheck {
public:
    // Points of rounding and of a page's own wobble that are no hand.
    static constexpr double slack = 8;
    // The share a page may move beyond what was posted: some applications
    // scale pixel deltas a little. A hand that scrolls back shows at once.
    static constexpr double overshoot = 0.5;  // of what is still owed

    // `scale`: pixels per point of the captured screen.
    explicit MotionCheck(double scale = 1);

    // A distance posted on the scroll axis, in points (negative towards the
    // end of a page, as the wheel takes it).
    void posted(double amount);
    // Every stitched frame. `resting`: nothing posted is still on its way
    // (no glide runs), so a page that stands still owes nothing more.
    // True when the page moved otherwise than posted.
    bool frame(const StepResult& result, bool resting);

private:
    struct Reading {
        double postedForward = 0, postedBack = 0;  // points since the page last rested
        double seenForward = 0, seenBack = 0;
        bool ruledOut = false;
        void check();
    };
    void moved(double points);

    double scale_;
    // Negative posting moves the page forward in `normal_`, backward in `inverted_`.
    Reading normal_, inverted_;
    // Rows of the current frame from the last joined one (0: at it, negative: behind).
    int position_ = 0;
    bool known_ = false;
};

}  // namespace scroll
