#pragma once
// A rational media time (value / timescale) as the movie writer takes it.
// Comparisons are exact; sums are exact whenever the common timescale fits.
#include <compare>
#include <cstdint>

namespace record {

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;  // 0 marks an invalid time
    bool valid() const { return timescale > 0; }

    static constexpr int32_t nanoscale = 1'000'000'000;
    static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
    static MediaTime invalid() { return {}; }
    static MediaTime fromNanoseconds(int64_t ns) { return {ns, nanoscale}; }
    // The host's monotonic clock, the clock the capture stream stamps samples with.
    static MediaTime hostNow();

    double seconds() const { return valid() ? double(value) / timescale : 0.0; }

    // Invalid times compare equal to each other and below every valid time.
    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b);
    friend bool operator==(const MediaTime& a, const MediaTime& b) { return (a <=> b) == 0; }
    // Invalid when either side is; rounds to the finer timescale only when the
    // exact one would not fit in 32 bits.
    friend MediaTime operator+(const MediaTime& a, const MediaTime& b);
    friend MediaTime operator-(const MediaTime& a, const MediaTime& b);
    static MediaTime maximum(const MediaTime& a, const MediaTime& b) { return a < b ? b : a; }
};


// (to − from) in units of 1/scale, rounded to the nearest unit once.
int64_t ticksBetween(const MediaTime& from, const MediaTime& to, int32_t scale);

}  // namespace record
