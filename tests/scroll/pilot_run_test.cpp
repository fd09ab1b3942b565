// The pilot driving a simulated page: its answers move the page, the frames
// go through the axis stitcher, and the results come back to the pilot.
#include <gtest/gtest.h>

#include <algorithm>

#include "scroll/auto_pilot.h"
#include "scroll/auto_stitcher.h"
#include "scroll/synthetic_page.h"

using namespace scroll;

namespace {

struct Trial {
    const char* name;
    int start;      // offset in points
    int wheel;      // +1: a negative wheel moves towards the end; −1: inverted
};

struct Ending {
    int finalOffset;
    int furthest;
    int64_t length;
    int steps;
    bool sideways;  // the pilot ever posted a horizontal scroll
    bool bounced;
};

Ending drive(const Trial& t, const SyntheticPage& page) {
    const int maxOffset = page.design().length - page.design().height;
    AutoStitcher stitcher;
    stitcher.force(ScrollAxis::vertical);
    AutoPilot pilot(page.design().height);
    pilot.axisDecided(ScrollAxis::vertical);
    int offset = t.start;
    Ending e{offset, offset, 0, 0, false, false};
    AutoPilot::Next next = pilot.begin();
    StepResult r = stitcher.add(page.frame(offset));
    while (next.kind == AutoPilot::Next::Kind::scroll && e.steps < 200) {
        e.sideways = e.sideways || next.dx != 0;
        offset = std::clamp(offset - t.wheel * next.dy, 0, maxOffset);
        e.furthest = std::max(e.furthest, offset);
        r = stitcher.add(page.frame(offset));
        next = pilot.next(r);
        ++e.steps;
    }
    e.finalOffset = offset;
    e.length = stitcher.length();
    e.bounced = pilot.bounced();
    EXPECT_EQ(next.kind, AutoPilot::Next::Kind::finish) << "never finished";
    return e;
}

}  // namespace

TEST(AutoPilotRun, ReachesTheEndOfThePageWhereverItStartsAndWhicheverWayTheWheelTurns) {
    PageDesign design;
    design.length = 2400;
    const SyntheticPage page(design);
    const int maxOffset = design.length - design.height;
    const Trial trials[] = {
        {"top, usual wheel", 0, 1}, {"top, inverted wheel", 0, -1},
        {"middle, usual wheel", 900, 1}, {"middle, inverted wheel", 900, -1}};
    for (const auto& t : trials) {
        SCOPED_TRACE(t.name);
        const Ending e = drive(t, page);
        EXPECT_EQ(e.furthest, maxOffset);
        // Everything from the start to the end of the page was joined.
        EXPECT_EQ(e.length, design.height + (maxOffset - t.start));
        EXPECT_FALSE(e.sideways);
        EXPECT_FALSE(e.bounced);
    }
}

TEST(AutoPilotRun, StartingAtTheEndFinishesSoonWithoutGoingBackAndForth) {
    PageDesign design;
    design.length = 2400;
    const SyntheticPage page(design);
    // Usual wheel: three stills reverse, three backs end it. Inverted: the
    // first back reverses, four stills reverse again, seven backs end it.
    struct Case { int wheel, steps; } cases[] = {{1, 6}, {-1, 12}};
    for (auto [wheel, steps] : cases) {
        const Ending e = drive({"end", design.length - design.height, wheel}, page);
        EXPECT_EQ(e.steps, steps) << wheel;
        EXPECT_FALSE(e.sideways) << wheel;
        EXPECT_EQ(e.length, design.height) << wheel;  // nothing joined: the page only went backwards
    }
}
