// The page moving otherwise than posted, told from the stitcher's results:
// a page that follows the stitcher's rules (results against the last joined
// frame) is moved by our posts and, in some cases, by the user's hand.
#include "scroll/motion_check.h"

#include <gtest/gtest.h>

#include <vector>

using scroll::MotionCheck;
using scroll::StepResult;

namespace {

// Offsets in pixels; results as the stitcher gives them for an exact page.
struct Page {
    int offset = 0, joined = 0, length = 5000;
    bool seen = false;
    StepResult frame() {
        if (!seen) {
            seen = true;
            joined = offset;
            return StepResult::first();
        }
        if (offset > joined) {
            const int n = offset - joined;
            joined = offset;
            return StepResult::added(n);
        }
        if (offset < joined) return StepResult::back(joined - offset);
        return StepResult::still();
    }
    void move(int by) { offset = std::clamp(offset + by, 0, length); }
};

// One step of a run: post (the page takes it, maybe inverted), the hand moves
// the page, a frame while a glide runs, a frame at rest, or a lost frame.
struct Step {
    enum Kind { post, hand, frame, rest, lost } kind;
    int amount = 0;
};

struct Case {
    const char* name;
    bool inverted;  // the page takes negative posts backwards
    double scale;
    int length;     // how far the page can move
    double gain;    // the page's distance for a posted one
    std::vector<Step> steps;
    int firesAt;  // the step index of the frame that tells, -1: never
};

Step P(int a) { return {Step::post, a}; }
Step H(int a) { return {Step::hand, a}; }
const Step F{Step::frame}, R{Step::rest}, L{Step::lost};

}  // namespace

TEST(MotionCheck, TellsTheUsersHandFromThePagesMotionAndNeverOurOwn) {
    const Case cases[] = {
        {"our own scrolling, joined frame by frame", false, 1, 5000, 1,
         {F, P(-180), F, F, F, P(-180), F, F, R, P(-180), F, F, R, R}, -1},
        {"our own scrolling on an inverted page, after a wrong first guess", true, 1, 5000, 1,
         {F, P(-180), F, F, R, P(180), F, F, R, P(180), F, F, R}, -1},
        {"a page that lags behind a glide, then catches up", false, 1, 5000, 1,
         {F, P(-100), F, P(-100), F, F, F, R}, -1},
        {"backing off after a lost seam", false, 1, 5000, 1, {F, P(-180), F, L, P(90), F, F, R, P(-90), F, R}, -1},
        {"on a screen of two pixels a point", false, 2, 5000, 1, {F, P(-180), F, F, R, P(-180), F, R}, -1},
        {"an application that adds a quarter to every distance", false, 1, 5000, 1.25,
         {F, P(-180), F, F, P(-180), F, F, P(-180), F, F, P(-180), F, F, P(-180), F, R}, -1},
        {"the user scrolls back while we scroll forward", false, 1, 5000, 1, {F, P(-180), F, F, R, H(-300), F}, 6},
        {"the user scrolls back on an inverted page", true, 1, 5000, 1, {F, P(180), F, F, R, H(-300), F}, 6},
        {"the user scrolls far ahead of what was posted", false, 1, 5000, 1, {F, P(-100), F, H(400), F}, 4},
        {"the page moves with nothing posted", false, 1, 5000, 1, {F, R, H(60), F}, 3},
        {"a page at its end took nothing, then the hand moves it", false, 1, 200, 1,
         {F, P(-180), F, R, P(-180), R, H(-200), F}, 7},
    };
    for (const Case& c : cases) {
        MotionCheck check(c.scale);
        Page page;
        page.length = c.length;
        int fired = -1;
        for (int i = 0; i < int(c.steps.size()) && fired < 0; ++i) {
            const Step& s = c.steps[i];
            switch (s.kind) {
            case Step::post:
                check.posted(s.amount);
                // Points become pixels on screen; negative posts go forward on a normal page.
                page.move(int(-s.amount * c.scale * c.gain) * (c.inverted ? -1 : 1));
                break;
            case Step::hand: page.move(int(s.amount * c.scale)); break;
            case Step::frame:
            case Step::rest:
                if (check.frame(page.frame(), s.kind == Step::rest)) fired = i;
                break;
            case Step::lost:
                if (check.frame(StepResult::lost(), false)) fired = i;
                break;
            }
        }
        EXPECT_EQ(fired, c.firesAt) << c.name;
    }
}

TEST(MotionCheck, AfterTellingOnceItWatchesAfresh) {
    MotionCheck check;
    Page page;
    EXPECT_FALSE(check.frame(page.frame(), true));
    page.move(300);  // by hand
    EXPECT_TRUE(check.frame(page.frame(), false));
    // What follows is our own again: nothing more is told.
    check.posted(-100);
    page.move(100);
    EXPECT_FALSE(check.frame(page.frame(), false));
    EXPECT_FALSE(check.frame(page.frame(), true));
}
