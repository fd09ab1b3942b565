// The AVX2 path of the row kernels; compiled for AVX2 function by function
// and only called after the processor was asked.
#include <immintrin.h>

#include "scroll/row_kernels.h"

namespace scroll::kernels {

namespace {

// The helpers need the attribute too, or the compiler refuses to inline the intrinsics into them.
// It names avx2 without fma: with fma a multiply and an add could be fused into one rounding, and
// centreAvx2 would no longer match centreScalar bit for bit.
#define AVX2 __attribute__((target("avx2")))

// The same lane order as sum32: four loads of eight, then halves, then pairs.
AVX2 inline float reduce(__m256 acc) {
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
    // movehl brings lanes 2 and 3 down onto 0 and 1, which gives s0 + s2 and s1 + s3, the t0 and
    // t1 of sum32.
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// -0.0f has only the sign bit set, so and-not clears the sign and leaves the rest of the number as
// it was.
AVX2 inline __m256 absv(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }

AVX2 inline float absDiff(const float* a, const float* b) {
    __m256 acc = absv(_mm256_sub_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)));
    for (int i = 8; i < cells; i += 8)
        acc = _mm256_add_ps(acc, absv(_mm256_sub_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i))));
    return reduce(acc);
}

AVX2 inline float sumv(const float* v) {
    __m256 acc = _mm256_loadu_ps(v);
    for (int i = 8; i < cells; i += 8) acc = _mm256_add_ps(acc, _mm256_loadu_ps(v + i));
    return reduce(acc);
}

// These are integers, so unlike in reduce the order of the additions cannot change the total.
AVX2 inline uint32_t hsum(__m256i v) {
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i t = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
    return uint32_t(_mm_cvtsi128_si32(_mm_add_epi32(t, _mm_shuffle_epi32(t, 0xb1))));
}

AVX2 void signaturesAvx2(const uint8_t* bits, long stride, int height, bool bgra, const int* start, const int* end,
                         float* rows, float* rowVar) {
    const int ro = bgra ? 2 : 0, bo = bgra ? 0 : 2;
    // Bytes times their weights, summed in pairs to 16 bits and then to 32.
    const __m256i weights = bgra ? _mm256_set1_epi32(0x00030601) : _mm256_set1_epi32(0x00010603);
    const __m256i ones = _mm256_set1_epi16(1);
    float div[cells];
    for (int c = 0; c < cells; ++c) div[c] = float(10 * (end[c] - start[c]));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = bits + stride * y;
        float* cell = rows + long(y) * cells;
        for (int c = 0; c < cells; ++c) {
            int x = start[c];
            __m256i acc = _mm256_setzero_si256();
            // The vector loop stops while fewer than eight columns are left, so no load reads past
            // the cell: of 21 columns it takes 16 and the loop below takes 5. The integer sum is
            // the same as if all went one by one.
            for (; x + 8 <= end[c]; x += 8) {
                const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 4 * x));
                // maddubs takes the pixel bytes as unsigned and the weights as signed. Its largest
                // pair is 255 × (3 + 6) = 2295, far below where 16 bits saturate; the alpha byte
                // has weight 0.
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_maddubs_epi16(p, weights), ones));
            }
            uint32_t s = hsum(acc);
            for (; x < end[c]; ++x) {
                const uint8_t* p = line + 4 * x;
                s += 3u * p[ro] + 6u * p[1] + p[bo];
            }
            cell[c] = float(s) / div[c];
        }
        const __m256 m = _mm256_set1_ps(sumv(cell) * 0.03125f);
        __m256 acc = absv(_mm256_sub_ps(_mm256_loadu_ps(cell), m));
        for (int i = 8; i < cells; i += 8) acc = _mm256_add_ps(acc, absv(_mm256_sub_ps(_mm256_loadu_ps(cell + i), m)));
        rowVar[y] = reduce(acc) * 0.03125f;
    }
}

AVX2 float absDiffSumAvx2(const float* a, const float* b) { return absDiff(a, b); }

AVX2 void centreAvx2(const float* rows, int count, const float* mask, float k, float* out) {
    __m256 mk[4];
    for (int i = 0; i < 4; ++i) mk[i] = _mm256_loadu_ps(mask + 8 * i);
    for (int y = 0; y < count; ++y) {
        const float* r = rows + long(y) * cells;
        float* o = out + long(y) * cells;
        __m256 v[4];
        // The whole row is loaded before any of it is stored, and the same registers serve both
        // the mean and the subtraction.
        for (int i = 0; i < 4; ++i) v[i] = _mm256_loadu_ps(r + 8 * i);
        __m256 acc = _mm256_mul_ps(v[0], mk[0]);
        for (int i = 1; i < 4; ++i) acc = _mm256_add_ps(acc, _mm256_mul_ps(v[i], mk[i]));
        const __m256 mean = _mm256_set1_ps(reduce(acc) / k);
        for (int i = 0; i < 4; ++i) _mm256_storeu_ps(o + 8 * i, _mm256_mul_ps(_mm256_sub_ps(v[i], mean), mk[i]));
    }
}

AVX2 void toRgbaAvx2(const uint8_t* src, uint8_t* dst, int width, bool bgra, bool opaque) {
    // The shuffle works within each 16-byte half on its own, so the pattern is written twice with
    // indices from 0 to 15.
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                          2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    // Or-ing with 0 leaves the source's alpha, so one loop serves both cases.
    const __m256i alpha = _mm256_set1_epi32(opaque ? int(0xff000000u) : 0);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
        if (bgra) p = _mm256_shuffle_epi8(p, swap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_or_si256(p, alpha));
    }
    // The last width % 8 pixels go one at a time, so nothing is read or written past the row's
    // end.
    for (; x < width; ++x) {
        const uint8_t* s = src + 4 * x;
        uint8_t* d = dst + 4 * x;
        d[0] = s[bgra ? 2 : 0];
        d[1] = s[1];
        d[2] = s[bgra ? 0 : 2];
        d[3] = opaque ? 255 : s[3];
    }
}

// Stops before the reduction, leaving eight lane totals, so that reduce2 can finish two rows
// together.
AVX2 inline __m256 absDiffLanes(const float* a, const float* b) {
    __m256 acc = absv(_mm256_sub_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)));
    for (int i = 8; i < cells; i += 8)
        acc = _mm256_add_ps(acc, absv(_mm256_sub_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i))));
    return acc;
}

// Two reductions at once, each in the order of sum32.
AVX2 inline void reduce2(__m256 a, __m256 b, float* ra, float* rb) {
    const __m128 sa = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 sb = _mm_add_ps(_mm256_castps256_ps128(b), _mm256_extractf128_ps(b, 1));
    // Row a sits in the low half and row b in the high one. The permutes stay within a half, so
    // each row's total ends in the lowest element of its own half.
    const __m256 u = _mm256_insertf128_ps(_mm256_castps128_ps256(sa), sb, 1);
    const __m256 t = _mm256_add_ps(u, _mm256_permute_ps(u, 0x4e));
    const __m256 v = _mm256_add_ps(t, _mm256_permute_ps(t, 0xb1));
    *ra = _mm256_cvtss_f32(v);
    *rb = _mm_cvtss_f32(_mm256_extractf128_ps(v, 1));
}

AVX2 PairSums pairsAvx2(const float* cur, const float* prev, const float* curVar, const float* prevVar, int y0,
                        int yEnd, int step, int w, float k, int minPairs, double stopAbove) {
    const double limit = stopAbove * k;
    PairSums r;
    // Adds one pair and tells whether to stop, with the same test as pairsScalar.
    auto take = [&](int y, float d) {
        const bool measured = !(curVar[y] <= flatVar && prevVar[y + w] <= flatVar);
        r.sum += measured ? double(d) : 0.0;
        r.count += measured;
        return r.count >= minPairs && r.sum > limit * r.count;
    };
    // Two pairs a turn so that their independent work overlaps; they are
    // still added, and the stop tested, one after the other.
    int y = y0;
    // The condition makes sure that the second row of the turn is in range too. From 0 to 5 in
    // steps of 1 the turns start at 0 and 2, and row 4 is left for the line after the loop.
    for (; y + step < yEnd; y += 2 * step) {
        float d1, d2;
        reduce2(absDiffLanes(cur + long(y) * cells, prev + long(y + w) * cells),
                absDiffLanes(cur + long(y + step) * cells, prev + long(y + step + w) * cells), &d1, &d2);
        // When the first pair already stops the sum, || skips the second, whose distance was
        // computed but must not be counted; otherwise sum and count would differ from the scalar
        // path.
        if (take(y, d1) || take(y + step, d2)) {
            r.sum /= k;
            return r;
        }
    }
    // The answer of take is not needed here, since no pair follows.
    if (y < yEnd) take(y, reduce(absDiffLanes(cur + long(y) * cells, prev + long(y + w) * cells)));
    r.sum /= k;
    return r;
}

const Table avx2Table{"avx2", signaturesAvx2, absDiffSumAvx2, centreAvx2, toRgbaAvx2, pairsAvx2};

}  // namespace

// A null result makes fastest() fall back to the scalar table.
const Table* avx2() { return __builtin_cpu_supports("avx2") ? &avx2Table : nullptr; }

}  // namespace scroll::kernels
