#include "scroll/motion_check.h"

#include <algorithm>
#include <cmath>

namespace scroll {

MotionCheck::MotionCheck(double scale) : scale_(std::max(1.0, scale)) {}

void MotionCheck::posted(double amount) {
    if (!std::isfinite(amount) || amount == 0) return;
    const double a = std::abs(amount);
    (amount < 0 ? normal_.postedForward : normal_.postedBack) += a;
    (amount < 0 ? inverted_.postedBack : inverted_.postedForward) += a;
}

void MotionCheck::Reading::check() {
    auto beyond = [](double seen, double posted) { return seen > posted * (1 + overshoot) + slack; };
    if (beyond(seenForward, postedForward) || beyond(seenBack, postedBack)) ruledOut = true;
}

void MotionCheck::moved(double points) {
    for (Reading* r : {&normal_, &inverted_}) {
        double& seen = points > 0 ? r->seenForward : r->seenBack;
        double& posted = points > 0 ? r->postedForward : r->postedBack;
        seen += std::abs(points);
        r->check();
        // Caught up with all that was posted that way: nothing is owed, and
        // what a page adds to our distances does not add up over a run.
        if (!r->ruledOut && seen >= posted) seen = posted = 0;
    }
}

bool MotionCheck::frame(const StepResult& r, bool resting) {
    using K = StepResult::Kind;
    // Every result but lost says where the frame lies against the last joined one.
    std::optional<int> at;
    if (r.is(K::added) || r.is(K::first) || r.is(K::still)) at = 0;
    else if (r.is(K::back)) at = -r.n;
    if (r.is(K::lost)) known_ = false;
    if (!at) return false;
    // An added frame becomes the new last joined one, n rows past the old.
    const int travelled = (r.is(K::added) ? r.n : *at) - position_;
    if (known_ && !r.is(K::first) && travelled != 0) moved(travelled / scale_);
    position_ = *at;
    known_ = true;
    if (r.is(K::still) && resting)
        for (Reading* x : {&normal_, &inverted_}) {
            const bool out = x->ruledOut;
            *x = Reading{};
            x->ruledOut = out;
        }
    if (!normal_.ruledOut || !inverted_.ruledOut) return false;
    // Seen once: a new watch starts from here.
    normal_ = inverted_ = Reading{};
    return true;
}

}  // namespace scroll
