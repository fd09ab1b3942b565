#include <gtest/gtest.h>

#include "scroll/auto_driver.h"

using namespace scroll;
using Next = AutoPilot::Next;
using R = StepResult;

namespace {

bool isScroll(const std::optional<Next>& n) { return n && n->kind == Next::Kind::scroll; }

}  // namespace

TEST(AutoDriver, DecidesNoSoonerThanTheGapAndAStillPageAtOnceAfterIt) {
    AutoDriver d(AutoPilot(600));
    EXPECT_EQ(d.begin(10.0), Next::scroll(0, -180));
    EXPECT_EQ(d.frame(R::still(), 10.12), std::nullopt);
    EXPECT_EQ(d.frame(R::still(), 10.59), std::nullopt);
    EXPECT_TRUE(isScroll(d.frame(R::still(), 10.6)));
    // The next gap counts from that decision.
    EXPECT_EQ(d.frame(R::still(), 11.0), std::nullopt);
    EXPECT_TRUE(isScroll(d.frame(R::still(), 11.2)));
}

TEST(AutoDriver, WaitsForAFlowingPageToCoverSeventyPercentButNotBeyondSettle) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> added;  // time, rows
        double decidedAt;                           // first time that decides
    } cases[] = {
        // 180 points asked: 126 must be covered.
        {"lagging page", {{0.6, 20}, {0.72, 20}, {0.84, 20}, {1.2, 20}, {1.44, 20}, {1.5, 20}}, 1.5},
        {"caught up at 0.84", {{0.6, 60}, {0.72, 60}, {0.84, 10}}, 0.84},
        {"already there at the gap", {{0.6, 126}}, 0.6},
        {"just short", {{0.6, 125}, {0.72, 0}}, 0.72},  // 0 rows: a still frame decides at once
    };
    for (const auto& c : cases) {
        AutoDriver d(AutoPilot(600));
        d.begin(0);
        double decided = -1;
        for (auto [t, n] : c.added) {
            const auto next = d.frame(n ? R::added(n) : R::still(), t);
            if (next) {
                decided = t;
                break;
            }
        }
        EXPECT_DOUBLE_EQ(decided, c.decidedAt) << c.name;
    }
}

TEST(AutoDriver, CountsMovementInPointsAndReportsTheLatestResultOfTheInterval) {
    for (double scale : {1.0, 2.0}) {
        AutoDriver d(AutoPilot(600), scale);
        d.begin(0);
        d.frame(R::added(40), 0.1);
        d.frame(R::added(50), 0.2);
        d.frame(R::added(60), 0.3);
        EXPECT_DOUBLE_EQ(d.moved(), 150 / scale) << scale;
    }

    // An added followed by a back reports the back: after the join six of
    // them bounce the capture.
    AutoDriver bouncing(AutoPilot(600));
    bouncing.begin(0);
    std::optional<Next> last;
    for (int i = 1; i <= 6; ++i) {
        bouncing.frame(R::added(30), i - 0.5);
        last = bouncing.frame(R::back(30), double(i));
        ASSERT_TRUE(last) << i;
        if (i < 6) {
            EXPECT_TRUE(isScroll(last)) << i;
        }
    }
    EXPECT_EQ(*last, Next::finish());
    EXPECT_TRUE(bouncing.pilot().bounced());
    EXPECT_TRUE(bouncing.pilot().locked());

    // Nothing recorded is a still: three of them turn the searching pilot round.
    AutoDriver idle(AutoPilot(600));
    idle.begin(0);
    std::vector<Next> answers;
    for (int i = 1; i <= 3; ++i) answers.push_back(*idle.frame(i == 2 ? R::first() : R::still(), i * 0.6));
    EXPECT_EQ(answers, (std::vector<Next>{Next::scroll(0, -180), Next::scroll(0, -180), Next::scroll(0, 180)}));
    EXPECT_FALSE(idle.pilot().locked());
}

TEST(AutoDriver, FullFinishesAtOnceWithoutWaitingForTheGap) {
    AutoDriver d(AutoPilot(600));
    d.begin(0);
    EXPECT_EQ(d.frame(R::full(), 0.01), Next::finish());
}

TEST(AutoDriver, ABackOffAfterALostSeamIsTheNextLastScroll) {
    AutoDriver d(AutoPilot(600));
    d.begin(0);
    d.frame(R::added(180), 0.6);  // join
    d.frame(R::lost(), 1.2);
    // Back by half the step, and the smaller step is what must be covered next.
    EXPECT_EQ(d.sentLast(), 90);
}
