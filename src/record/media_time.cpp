/*
 * Does rational time arithmetic in 128-bit integers, so products of 64-bit values and 32-bit
 * timescales fit before the result is narrowed. Tick counts and inexact sums share one rounding
 * helper; comparison cross-multiplies without rounding.
 */
#include "record/media_time.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <numeric>

namespace record {

namespace {

using Wide = __int128;

// Nearest integer to num / den (den > 0), halves away from zero.
int64_t divRound(Wide num, Wide den) {
    // Division truncates toward zero and the remainder takes num's sign: -7 / 2 gives q = -3, r =
    // -1, then q moves to -4.
    Wide q = num / den, r = num % den;
    if (2 * (r < 0 ? -r : r) >= den) q += num < 0 ? -1 : 1;
    return int64_t(q);
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
    if (!a.valid() || !b.valid()) return MediaTime::invalid();
    const int64_t common = std::lcm<int64_t>(a.timescale, b.timescale);
    // Timescales 30 and 90000 meet at 90000; 1,000,000,000 and 90000 would need 9,000,000,000, so
    // that sum is rounded to nanoseconds.
    if (common <= std::numeric_limits<int32_t>::max()) {
        Wide v = Wide(a.value) * (common / a.timescale) + sign * Wide(b.value) * (common / b.timescale);
        return {int64_t(v), int32_t(common)};
    }
    const int32_t scale = std::max(a.timescale, b.timescale);
    Wide num = Wide(a.value) * b.timescale + sign * Wide(b.value) * a.timescale;
    return {divRound(num * scale, Wide(a.timescale) * b.timescale), scale};
}

}  // namespace

MediaTime MediaTime::hostNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return fromNanoseconds(int64_t(ts.tv_sec) * nanoscale + ts.tv_nsec);
}

std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    if (!a.valid() || !b.valid()) return a.valid() <=> b.valid();
    return Wide(a.value) * b.timescale <=> Wide(b.value) * a.timescale;
}

MediaTime operator+(const MediaTime& a, const MediaTime& b) { return combine(a, b, 1); }
MediaTime operator-(const MediaTime& a, const MediaTime& b) { return combine(a, b, -1); }

// Both times must be valid, or the divisor is zero. From 1/30 to 2/30 at scale 90000: 30 × 90000 /
// 900 = 3000.
int64_t ticksBetween(const MediaTime& from, const MediaTime& to, int32_t scale) {
    Wide num = Wide(to.value) * from.timescale - Wide(from.value) * to.timescale;
    return divRound(num * scale, Wide(from.timescale) * to.timescale);
}

}  // namespace record
