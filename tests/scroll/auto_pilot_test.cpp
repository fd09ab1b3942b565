/*
 * Checks the decisions AutoPilot makes when it is fed scripted step results, with no wheel or page
 * involved. A pilot is built from the view length, may be given an axis, hands out its first
 * scroll from begin() and then answers each result passed to next() with another scroll or a
 * finish. The first added result joins it: before that, results without progress make it search
 * for a direction, and afterwards they count towards finishing. The main test replays a table of
 * such conversations, and the others cover the step size, the starting direction and the waiting
 * flag.
 */
#include <gtest/gtest.h>

#include "scroll/auto_pilot.h"

using namespace scroll;
using Next = AutoPilot::Next;
using R = StepResult;

namespace scroll {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of AutoPilot; placed in the anonymous namespace below it would not be picked up for failure
// messages.
void PrintTo(const AutoPilot::Next& n, std::ostream* os) {
    if (n.kind == AutoPilot::Next::Kind::finish) *os << "finish";
    else *os << "scroll(" << n.dx << ", " << n.dy << ")";
}
}  // namespace scroll

namespace {

Next V(int dy) { return Next::scroll(0, dy); }
Next H(int dx) { return Next::scroll(dx, 0); }
const Next F = Next::finish();

std::vector<Next> times(int n, Next a) { return std::vector<Next>(size_t(n), a); }
std::vector<R> times(int n, R a) { return std::vector<R>(size_t(n), a); }

// T has to be named at the call, as in cat<R>({...}), because the braced parts mixed in with
// times() have no type to deduce it from.
template <class T>
std::vector<T> cat(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One conversation: results[i] goes in and answers[i] must come out, so both lists need the same
// length. An empty axis leaves the pilot undecided, and bounced is what it must report after the
// last result.
struct PilotRun {
    const char* name;
    std::optional<ScrollAxis> axis;
    std::vector<R> results;
    std::vector<Next> answers;
    bool bounced = false;
};

}  // namespace

TEST(AutoPilot, BaseStepIsThreeTenthsOfTheViewButAtLeastTwenty) {
    // 50 gives 15 and 66 gives 19.8, both raised to 20; 70 is the first case above the floor with
    // 21, and 601 gives 180.3, which drops to 180.
    struct Case { double view; int base; } cases[] = {{50, 20}, {66, 20}, {70, 21}, {600, 180}, {601, 180}, {1000, 300}};
    for (const auto& c : cases) {
        AutoPilot p(c.view);
        EXPECT_EQ(p.base(), c.base) << c.view;
        EXPECT_EQ(p.step(), c.base) << c.view;
    }
}

TEST(AutoPilot, FirstMoveFollowsTheDecidedAxis) {
    AutoPilot fresh(600);
    EXPECT_EQ(fresh.begin(), V(-180));

    AutoPilot sideways(600);
    sideways.axisDecided(ScrollAxis::horizontal);
    EXPECT_EQ(sideways.dirIndex(), 2);
    EXPECT_EQ(sideways.allowed(), (std::array<int, 2>{2, 3}));
    EXPECT_EQ(sideways.begin(), H(-180));

    AutoPilot joined(600);
    joined.markJoined();
    // Once joined, a late decision about the axis is ignored: the direction stays at index 0 and
    // no restriction on directions is set.
    joined.axisDecided(ScrollAxis::horizontal);
    EXPECT_EQ(joined.dirIndex(), 0);
    EXPECT_EQ(joined.allowed(), std::nullopt);
}

TEST(AutoPilot, AnswersEachRunOfResultsAsTheTableSays) {
    const auto vertical = std::optional(ScrollAxis::vertical);
    // With a view of 600 the base step is 180. In the back-off row the losts scroll back 90, 45,
    // 22 and 11 while the step shrinks with them; added then lifts 11 to 56, and the next losts
    // give 28, 14 and 7. The floor of 8 holds for the step, not for the distance sent, so halving
    // 8 gives the two answers of 4. That added also restarts the count, which is why the finish
    // comes at the sixth lost after it.
    const PilotRun runs[] = {
        {"first goes on", vertical, {R::first()}, {V(-180)}},
        {"inverted wheel: one back before a join reverses, then the direction holds", vertical,
         {R::first(), R::back(40), R::added(180), R::back(30), R::added(180)},
         {V(-180), V(180), V(180), V(180), V(180)}},
        {"before a join one lost is tolerated, two in a row reverse without backing off", vertical,
         {R::lost(), R::lost(), R::added(100)}, {V(-180), V(180), V(180)}},
        {"three results without progress turn even when the losts are not in a row", vertical,
         {R::lost(), R::still(), R::lost()}, {V(-180), V(-180), V(180)}},
        {"at the end: three stills reverse, three backs later it finishes instead of turning sideways", vertical,
         cat<R>({times(3, R::still()), times(3, R::back(100))}), cat<Next>({times(2, V(-180)), times(3, V(180)), {F}})},
        {"with the axis open it tries the horizontal wheel instead", std::nullopt,
         cat<R>({times(3, R::still()), times(3, R::back(100))}), cat<Next>({times(2, V(-180)), times(3, V(180)), {H(-180)}})},
        {"a page that never moves reverses once after three stills and finishes after three more", vertical,
         times(6, R::still()), cat<Next>({times(2, V(-180)), times(3, V(180)), {F}})},
        {"a reversal by back allows a second one once the way back is covered", vertical,
         cat<R>({{R::back(50)}, times(4, R::still()), times(7, R::still())}),
         cat<Next>({times(4, V(180)), {V(-180)}, times(6, V(-180)), {F}})},
        {"after a join lost backs off by half the step, never below 8, and added grows it again", vertical,
         cat<R>({{R::added(180)}, times(4, R::lost()), {R::added(11)}, times(6, R::lost())}),
         {V(-180), V(90), V(45), V(22), V(11), V(-56), V(28), V(14), V(7), V(4), V(4), F}},
        {"after a join backs never reverse; the sixth without an added finishes, bounced", vertical,
         cat<R>({{R::added(180)}, times(2, R::back(20)), {R::still()}, times(4, R::back(20))}),
         cat<Next>({times(7, V(-180)), {F}}), true},
        {"losts and backs count together; a lost that ends it is no bounce", vertical,
         cat<R>({{R::added(180)}, times(5, R::back(20)), {R::lost()}}), cat<Next>({times(6, V(-180)), {F}})},
        {"a back that brings the count to six is a bounce", vertical,
         cat<R>({{R::added(180)}, times(5, R::lost()), {R::back(5)}}),
         {V(-180), V(90), V(45), V(22), V(11), V(5), F}, true},
        {"a loading page: eight stills wait, the ninth finishes", vertical,
         cat<R>({{R::added(180)}, times(9, R::still())}), cat<Next>({times(9, V(-180)), {F}})},
        {"an added between stills starts the count again", vertical,
         cat<R>({{R::added(180)}, times(8, R::still()), {R::added(50)}, times(8, R::still())}),
         times(18, V(-180))},
        {"full finishes before a join", vertical, {R::full()}, {F}},
        {"full finishes after a join", vertical, {R::added(10), R::full()}, {V(-180), F}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // The loop below indexes answers by the position in results, so a row of unequal lengths
        // must end the test before it reads past the end.
        ASSERT_EQ(run.results.size(), run.answers.size());
        AutoPilot p(600);
        // The axis has to be set before begin(), which already picks the first scroll from it;
        // begin()'s own answer is checked in the test above.
        if (run.axis) p.axisDecided(*run.axis);
        p.begin();
        for (size_t i = 0; i < run.results.size(); ++i)
            EXPECT_EQ(p.next(run.results[i]), run.answers[i]) << "result " << i << ": " << toString(run.results[i]);
        EXPECT_EQ(p.bounced(), run.bounced);
    }
}

TEST(AutoPilot, WaitingFromTheSecondStillAfterAJoin) {
    AutoPilot p(600);
    p.begin();
    EXPECT_FALSE(p.waiting());
    p.next(R::still());
    p.next(R::still());
    EXPECT_FALSE(p.waiting());  // not joined yet
    p.next(R::added(100));
    // The first still after the join does not count as waiting although two stills came before it,
    // so the join must have cleared the earlier count. Eight stills is also as far as this can go,
    // since a ninth would finish.
    const bool expected[] = {false, true, true, true, true, true, true, true};
    for (bool w : expected) {
        p.next(R::still());
        EXPECT_EQ(p.waiting(), w);
    }
    p.next(R::added(100));
    EXPECT_FALSE(p.waiting());
}
