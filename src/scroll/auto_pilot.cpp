/*
 * Turns each step result into the next scroll or the end of the capture. Until a join locks the
 * direction, stall_, lostRun_ and grace_ measure the patience left for it, and turn() reverses it
 * before moving on to the other axis. Once locked, next() only adjusts the step length and counts
 * still, back and lost results towards the end.
 */
#include "scroll/auto_pilot.h"

#include <algorithm>

namespace scroll {

using Kind = StepResult::Kind;

AutoPilot::AutoPilot(double viewLength) : base_(std::max(20, int(viewLength * 0.3))), step_(base_) {}

AutoPilot::Next AutoPilot::goOn() const {
    const Dir d = dirs[size_t(dirIndex_)];
    return Next::scroll(step_ * d.dx, step_ * d.dy);
}

AutoPilot::Next AutoPilot::begin() {
    still_ = 0;
    stall_ = 0;
    return goOn();
}

void AutoPilot::axisDecided(ScrollAxis axis) {
    if (locked_) return;
    const int g = axis == ScrollAxis::vertical ? 0 : 2;
    if (!allowed_ && dirIndex_ != g && dirIndex_ != g + 1) dirIndex_ = g;
    allowed_ = std::array<int, 2>{g, g + 1};
}

AutoPilot::Next AutoPilot::next(const StepResult& r) {
    switch (r.kind) {
    case Kind::added:
        locked_ = true;
        still_ = 0;
        lost_ = 0;
        // Each join regains a quarter of the base: with base 240, a step cut to 120 grows to 180,
        // then 240.
        step_ = std::min(step_ + base_ / 4, base_);
        return goOn();
    case Kind::first:
        return goOn();
    case Kind::still:
        if (!locked_) {
            ++stall_;
            lostRun_ = 0;
            return stall_ >= grace_ + stillToTurn ? turn(true) : goOn();
        }
        ++still_;
        return still_ >= stillToEnd ? Next::finish() : goOn();
    case Kind::back:
        if (!locked_) return moved(true);
        // Back and lost share this count and only a join clears it, so the sixth ends the run even
        // with still results between.
        ++lost_;
        if (lost_ >= 6) {
            bounced_ = true;
            return Next::finish();
        }
        return goOn();
    case Kind::lost: {
        if (!locked_) return moved(false);
        ++lost_;
        if (lost_ > 5) return Next::finish();
        // Back off by half the old step and go on with the smaller step.
        const int h = step_ / 2;
        step_ = std::max(8, h);
        const Dir d = dirs[size_t(dirIndex_)];
        return Next::scroll(-h * d.dx, -h * d.dy);
    }
    case Kind::full:
        return Next::finish();
    }
    return Next::finish();
}

AutoPilot::Next AutoPilot::moved(bool back) {
    ++stall_;
    bool ok;
    if (back) {
        lostRun_ = 0;
        ok = true;
    } else {
        ++lostRun_;
        ok = lostRun_ < 2;
    }
    // Before any turn, one back turns at once, while a lost is forgiven unless another follows it
    // directly. After a turn, both are waited out up to the stall limit.
    if (turns_ > 0 || (!back && ok)) return stall_ < grace_ + stillToTurn ? goOn() : turn(false);
    return turn(false);
}

AutoPilot::Next AutoPilot::turn(bool byStill) {
    if (turns_ == 0 || (turns_ == 1 && !firstTurnByStill_)) {
        if (turns_ == 0) {
            firstTurnByStill_ = byStill;
            grace_ = byStill ? 0 : stall_;
        } else {
            // The new direction gets as many extra results as the old one used up, since it may
            // first have to cross the same ground again.
            grace_ = stall_;
        }
        ++turns_;
        stall_ = 0;
        lostRun_ = 0;
        dirIndex_ ^= 1;
        return goOn();
    }
    const int g = (dirIndex_ / 2) * 2 + 2;
    if (g > 3) return Next::finish();
    if (allowed_ && std::find(allowed_->begin(), allowed_->end(), g) == allowed_->end()) return Next::finish();
    dirIndex_ = g;
    stall_ = grace_ = lostRun_ = turns_ = 0;
    return goOn();
}

}  // namespace scroll
