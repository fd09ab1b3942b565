// Automatic scrolling against simulated applications: each turns wheel
// clicks into its own distance, and the learnt figure must bring the page's
// real motion close to what the pilot asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/fake/fake_wheel.h"
#include "scroll/auto_driver.h"
#include "scroll/click_learner.h"
#include "scroll/glider.h"

using namespace scroll;

namespace {

struct App {
    const char* name;
    double perClick;   // pixels one click scrolls
    double animateMs;  // 0: at once
    bool dropHalf;     // every other click is ignored
    double view = 600; // points along the scroll axis
};

struct Decision {
    double asked;  // the scroll posted since the decision before
    double moved;  // how far the page really went meanwhile
};

// A page that scrolls forward (towards its end) on negative clicks and
// never reaches its end during the run.
struct Page {
    App app;
    struct Click { double at; double dist; };
    std::vector<Click> clicks;
    int seen = 0;

    void click(double now, int n) {
        for (int i = 0; i < std::abs(n); ++i) {
            if (app.dropHalf && seen++ % 2) continue;
            clicks.push_back({now, n < 0 ? app.perClick : -app.perClick});
        }
    }
    double pos(double now) const {
        double p = 0;
        for (const auto& c : clicks) {
            const double f = app.animateMs <= 0 ? 1 : std::clamp((now - c.at) * 1000 / app.animateMs, 0.0, 1.0);
            p += c.dist * f;
        }
        return std::max(0.0, p);
    }
};

std::vector<Decision> drive(const App& app, double seconds = 20) {
    auto wheel = std::make_shared<platform::fake::FakeWheel>();
    platform::setWheelInput(wheel);
    Page page{app, {}};
    double now = 0;
    wheel->onClicks = [&](int, int cy) { page.click(now, cy); };

    AutoDriver driver(AutoPilot(app.view));
    ClickLearner learner;
    Glider glider;
    wheel->setPixelsPerClick(learner.perClick());
    learner.restart(0);
    auto next = driver.begin(0);
    glider.start(next.dx, next.dy, AutoDriver::gap, {});
    double asked = std::abs(next.dy), atDecision = 0, joined = 0;
    std::vector<Decision> out;

    int tick = 0;
    for (int ms = 1; ms <= seconds * 1000; ++ms) {
        now = ms / 1000.0;
        if (ms >= (tick + 1) * 1000.0 / Glider::hz) {
            ++tick;
            if (glider.gliding()) glider.tick();
        }
        if (ms % 120) continue;
        // What the stitcher would make of this frame against the last joined one.
        const double p = page.pos(now);
        const int rows = int(std::floor(p) - std::floor(joined));
        const StepResult r = rows > 0 ? StepResult::added(rows) : rows < 0 ? StepResult::back(-rows) : StepResult::still();
        if (rows) joined = p;
        learner.frame(r);
        const auto decided = driver.frame(r, now);
        if (!decided) continue;
        out.push_back({asked, p - atDecision});
        atDecision = p;
        wheel->setPixelsPerClick(learner.decided(wheel->clicksPosted().vertical));
        if (decided->kind != AutoPilot::Next::Kind::scroll) break;
        glider.start(decided->dx, decided->dy, AutoDriver::gap, {});
        asked = std::abs(decided->dy);
    }
    glider.stop();
    platform::setWheelInput(nullptr);
    return out;
}

}  // namespace

TEST(ClickLearner, ThePagesMotionFollowsWhatThePilotAsksAfterTwoDecisions) {
    const App apps[] = {
        {"browser, 120 px a click", 120, 0, false},
        {"toolkit list, 53 px a click", 53, 0, false},
        {"animates each click over 150 ms", 100, 150, false},
        {"ignores every other click", 120, 0, true},
        {"terminal, 17 px a click", 17, 0, false},
        {"long animated clicks", 240, 150, false},
        {"toolkit list in a tall view", 53, 0, false, 1000},
        {"browser on a full-height page", 120, 0, false, 1080},
    };
    for (const App& app : apps) {
        const auto ds = drive(app);
        ASSERT_GT(ds.size(), 10u) << app.name;
        double asked = 0, moved = 0;
        // The core wheel only has whole clicks: one click of the page is the
        // finest the motion can follow, and an animated click may still be
        // on its way at a decision.
        const double click = app.perClick * (app.dropHalf ? 2 : 1) * (app.animateMs > 0 ? 2 : 1);
        for (size_t i = 2; i < ds.size(); ++i) {
            asked += ds[i].asked;
            moved += ds[i].moved;
            EXPECT_NEAR(moved, asked, std::max(0.15 * asked, click)) << app.name << ", decisions 3 to " << i + 1;
            EXPECT_NEAR(ds[i].moved, ds[i].asked, std::max(0.15 * ds[i].asked, click)) << app.name << ", decision " << i + 1;
        }
    }
}

TEST(ClickLearner, IntervalsWithoutMotionOrWithTheSeamLostTeachNothing) {
    ClickLearner l(1, 100);
    l.restart(0);
    l.frame(StepResult::still());
    EXPECT_EQ(l.decided(-3), 100);  // at the end of the page: clicks, no motion
    l.frame(StepResult::added(50));
    l.frame(StepResult::lost());
    EXPECT_EQ(l.decided(-6), 100);
    l.frame(StepResult::added(90));
    l.frame(StepResult::added(90));
    EXPECT_EQ(l.decided(-9), 60);
    // On a 2× screen rows are half points.
    ClickLearner hi(2, 100);
    hi.restart(10);
    hi.frame(StepResult::added(160));
    EXPECT_EQ(hi.decided(12), 40);
}
