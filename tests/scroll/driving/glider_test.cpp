/*
 * Runs Glider against a fake wheel that records what is posted, then checks HandWatcher on the
 * same fake. A glide started with a distance and a duration is spread over ticks at 60 a second,
 * and fractions are carried from tick to tick so that only whole pixels are posted. Most tests
 * call tick() themselves to stay independent of time; one lets the real timer drive the glide.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <numeric>

#include "platform/fake/fake_wheel.h"
#include "scroll/glider.h"
#include "scroll/hand_watcher.h"
#include "scroll/wheel.h"

using namespace scroll;

namespace {

// The wheel is installed globally, so TearDown has to take it out again or the next test would
// post into this one's recorder.
struct GliderTest : ::testing::Test {
    std::shared_ptr<platform::fake::FakeWheel> wheel = std::make_shared<platform::fake::FakeWheel>();
    void SetUp() override { platform::setWheelInput(wheel); }
    void TearDown() override { platform::setWheelInput(nullptr); }

    // Ticks until the glide ends; returns the number of ticks.
    int run(Glider& g, int limit = 1000) {
        int n = 0;
        while (g.gliding() && n < limit) g.tick(), ++n;
        return n;
    }
    double sumY() const {
        double s = 0;
        for (auto& p : wheel->posts) s += p.dy;
        return s;
    }
    std::vector<double> ys() const {
        std::vector<double> v;
        for (auto& p : wheel->posts) v.push_back(p.dy);
        return v;
    }
};

}  // namespace

TEST_F(GliderTest, SmallGlidesPostWholePixelsOnlyWhereTheFractionsAddUp) {
    Glider g;
    g.start(7, 0, 0.6, {100, 200});
    EXPECT_EQ(run(g), 36);
    ASSERT_EQ(wheel->posts.size(), 7u);
    for (auto& p : wheel->posts) {
        EXPECT_EQ(p.dx, 1);
        EXPECT_EQ(p.dy, 0);
        EXPECT_EQ(p.at, QPointF(100, 200));
        EXPECT_TRUE(p.continuous);
    }

    wheel->posts.clear();
    g.start(0, -90, 0.6, {0, 0});
    EXPECT_EQ(run(g), 36);
    const auto v = ys();
    ASSERT_EQ(v.size(), 36u);
    // -90 over 36 ticks is -2.5 a tick: the first posts -2 and carries -0.5, the second reaches -3
    // and carries nothing, and so on.
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], i % 2 ? -3 : -2) << i;
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0.0), -90);
}

TEST_F(GliderTest, EveryGlideAddsUpExactly) {
    // Shares such as 1/36 or 5/15 a tick are not exact in binary, so a carry that is merely
    // truncated could lose the last pixel; the totals must still match exactly.
    struct Case { double dx, dy, over; } cases[] = {{0, -180, 0.6}, {13, -97, 0.6}, {-181, 0, 0.6}, {0, 1, 0.6}, {5, 5, 0.25}};
    for (const auto& c : cases) {
        wheel->posts.clear();
        Glider g;
        g.start(c.dx, c.dy, c.over, {});
        run(g);
        double x = 0, y = 0;
        for (auto& p : wheel->posts) {
            x += p.dx, y += p.dy;
            EXPECT_EQ(p.dx, std::trunc(p.dx));
            EXPECT_EQ(p.dy, std::trunc(p.dy));
        }
        EXPECT_EQ(x, c.dx) << c.dx << "," << c.dy;
        EXPECT_EQ(y, c.dy) << c.dx << "," << c.dy;
    }
}

TEST_F(GliderTest, AOneTickGlidePostsEverythingInChunksOfSixty) {
    Glider g;
    // 0.01 s is shorter than one tick, yet the glide still takes one and posts the whole distance
    // in it.
    g.start(0, 150, 0.01, {});
    EXPECT_EQ(run(g), 1);
    EXPECT_EQ(ys(), (std::vector<double>{60, 60, 30}));

    wheel->posts.clear();
    // The two axes are cut up independently: -130 needs three posts and 70 only two, so the third
    // has 0 for dy.
    Wheel::post(-130, 70, {}, false);
    ASSERT_EQ(wheel->posts.size(), 3u);
    EXPECT_EQ(wheel->posts[0].dx, -60);
    EXPECT_EQ(wheel->posts[0].dy, 60);
    EXPECT_EQ(wheel->posts[1].dx, -60);
    EXPECT_EQ(wheel->posts[1].dy, 10);
    EXPECT_EQ(wheel->posts[2].dx, -10);
    EXPECT_EQ(wheel->posts[2].dy, 0);
    EXPECT_FALSE(wheel->posts[2].continuous);
}

TEST_F(GliderTest, ANewGlideReplacesTheRestOfTheOld) {
    Glider g;
    g.start(0, -600, 0.6, {});
    for (int i = 0; i < 10; ++i) g.tick();
    const double before = sumY();
    EXPECT_EQ(before, -600 * 10 / 36);  // whole pixels so far: −166.67 truncated
    g.start(0, 90, 0.6, {});
    EXPECT_EQ(run(g), 36);
    // Ten ticks of about 16.7 pixels stay below the chunk size and made one post each, so the new
    // glide's posts begin at index 10.
    const auto v = ys();
    // What was carried of the old glide is dropped; the new one is posted whole.
    EXPECT_EQ(std::accumulate(v.begin() + 10, v.end(), 0.0), 90);

    g.start(0, -90, 0.6, {});
    g.stop();
    EXPECT_FALSE(g.gliding());
    const size_t n = wheel->posts.size();
    g.tick();  // a beat after stop posts nothing
    EXPECT_EQ(wheel->posts.size(), n);
}

TEST_F(GliderTest, TheTimerRunsTheGlideOnTheEventLoop) {
    Glider g;
    g.start(0, -180, 0.6, {});
    QElapsedTimer t;
    t.start();
    while (g.gliding() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(g.gliding());
    EXPECT_EQ(sumY(), -180);
    EXPECT_EQ(ys().size(), 36u);  // 36 events of 5 pixels
}

TEST_F(GliderTest, TheWatcherReportsTheUsersHandsUntilStopped) {
    HandWatcher w;
    int hands = 0;
    w.start([&] { ++hands; });
    EXPECT_TRUE(w.watching());
    wheel->hand();
    EXPECT_EQ(hands, 1);
    // A second start replaces the first watch rather than adding one.
    w.start([&] { hands += 10; });
    // Were the first watch still active, the next hand would bring the count to 12 instead of 11.
    EXPECT_EQ(wheel->watching(), 1);
    wheel->hand();
    EXPECT_EQ(hands, 11);
    w.stop();
    wheel->hand();
    EXPECT_EQ(hands, 11);
    EXPECT_EQ(wheel->watching(), 0);
}
