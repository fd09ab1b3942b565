/*
 * Checks a rational time type, a 64-bit value over a 32-bit timescale, in its ordering, its sums
 * and differences, and its conversion into ticks of another scale. The tables hold cases where
 * floating point or an early rounding would give another answer.
 */
#include <gtest/gtest.h>

#include "record/media_time.h"

namespace {

record::MediaTime t(int64_t v, int32_t s) { return record::MediaTime::make(v, s); }

TEST(MediaTimeTest, ComparesExactlyAcrossTimescales) {
    struct Case {
        record::MediaTime a, b;
        std::strong_ordering order;
    };
    // 1/3 against 333'333'333/1'000'000'000 cross-multiplies to 1'000'000'000 against 999'999'999,
    // hence greater. The two values near INT64_MAX would be the same number as doubles. Invalid
    // sorts before valid times, even negative ones.
    const Case cases[] = {
        {t(1, 30), t(3000, 90000), std::strong_ordering::equal},
        {t(1, 3), t(333'333'333, 1'000'000'000), std::strong_ordering::greater},
        {t(-1, 30), t(0, 7), std::strong_ordering::less},
        {record::MediaTime::invalid(), t(-5, 1), std::strong_ordering::less},
        {record::MediaTime::invalid(), record::MediaTime::invalid(), std::strong_ordering::equal},
        {t(INT64_MAX, 1), t(INT64_MAX - 1, 1), std::strong_ordering::greater},
    };
    for (const auto& c : cases) EXPECT_TRUE((c.a <=> c.b) == c.order) << c.a.value << "/" << c.a.timescale;
}

TEST(MediaTimeTest, SumsAreExactInTheCommonTimescale) {
    struct Case {
        record::MediaTime a, b, sum;
    };
    // 1/3 + 1/4 becomes 4/12 + 3/12. In the last row the common scale would be 3'000'000'000, more
    // than int32_t holds, so 1/30 is rounded to 33'333'333 ns.
    const Case cases[] = {
        {t(1044, 30), t(1, 30), t(1045, 30)},
        {t(1, 3), t(1, 4), t(7, 12)},
        {t(999'999'999, 1'000'000'000), t(1, 30), t(1'033'333'332, 1'000'000'000)},  // lcm too big: rounded
    };
    for (const auto& c : cases) {
        const record::MediaTime s = c.a + c.b;
        // Value and timescale are compared apart because equality of times ignores the scale:
        // 60/30 equals 2/1 below.
        EXPECT_EQ(s.value, c.sum.value);
        EXPECT_EQ(s.timescale, c.sum.timescale);
    }
    EXPECT_FALSE((t(1, 30) + record::MediaTime::invalid()).valid());
    EXPECT_EQ(t(1060, 30) - t(1000, 30), t(2, 1));
}

TEST(MediaTimeTest, TicksBetweenRoundOnceToNearest) {
    EXPECT_EQ(record::ticksBetween(t(1000, 30), t(1060, 30), 90000), 180000);
    EXPECT_EQ(record::ticksBetween(t(0, 1), t(1, 3), 1000), 333);
    EXPECT_EQ(record::ticksBetween(t(0, 1), t(2, 3), 1000), 667);
    EXPECT_EQ(record::ticksBetween(t(1, 1), t(0, 1), 90000), -90000);
    EXPECT_EQ(record::ticksBetween(record::MediaTime::fromNanoseconds(5'000'000'000'000), record::MediaTime::fromNanoseconds(5'000'033'333'333), 90000),
              3000);
}

}  // namespace
