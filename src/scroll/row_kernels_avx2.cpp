// The AVX2 path of the row kernels; compiled for AVX2 function by function
// and only called after the processor was asked.
#include <immintrin.h>

#include "scroll/row_kernels.h"

namespace scroll::kernels {

namespace {

#define AVX2 __attribute__((target("avx2")))

// The same lane order as sum32: four loads of eight, then halves, then pairs.
AVX2 inline float reduce(__m256 acc) {
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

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

AVX2 inline uint32_t hsum(__m256i v) {
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i t = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
    return uint32_t(_mm_cvtsi128_si32(_mm_add_epi32(t, _mm_shuffle_epi32(t, 0xb1))));
}

AVX2 void signaturesAvx2(const uint8_t* bits, long stride, int height, bool bgra, const int* start, const int* end,
                         float* rows, float* rowVar) {
    const int ro = bgra ? 2 : 0, bo = bgra ? 0 : 2;
    const __m128i rShift = _mm_cvtsi32_si128(8 * ro), bShift = _mm_cvtsi32_si128(8 * bo);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i three = _mm256_set1_epi32(3), six = _mm256_set1_epi32(6);
    float div[cells];
    for (int c = 0; c < cells; ++c) div[c] = float(10 * (end[c] - start[c]));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = bits + stride * y;
        float* cell = rows + long(y) * cells;
        for (int c = 0; c < cells; ++c) {
            int x = start[c];
            __m256i acc = _mm256_setzero_si256();
            for (; x + 8 <= end[c]; x += 8) {
                const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 4 * x));
                const __m256i r = _mm256_and_si256(_mm256_srl_epi32(p, rShift), byte);
                const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
                const __m256i b = _mm256_and_si256(_mm256_srl_epi32(p, bShift), byte);
                acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, three),
                                                                              _mm256_mullo_epi32(g, six)), b));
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
        for (int i = 0; i < 4; ++i) v[i] = _mm256_loadu_ps(r + 8 * i);
        __m256 acc = _mm256_mul_ps(v[0], mk[0]);
        for (int i = 1; i < 4; ++i) acc = _mm256_add_ps(acc, _mm256_mul_ps(v[i], mk[i]));
        const __m256 mean = _mm256_set1_ps(reduce(acc) / k);
        for (int i = 0; i < 4; ++i) _mm256_storeu_ps(o + 8 * i, _mm256_mul_ps(_mm256_sub_ps(v[i], mean), mk[i]));
    }
}

AVX2 PairSums pairsAvx2(const float* cur, const float* prev, const float* curVar, const float* prevVar, int y0,
                        int yEnd, int step, int w, float k, int minPairs, double stopAbove) {
    PairSums r;
    for (int y = y0; y < yEnd; y += step) {
        if (curVar[y] <= flatVar && prevVar[y + w] <= flatVar) continue;
        r.sum += absDiff(cur + long(y) * cells, prev + long(y + w) * cells) / k;
        ++r.count;
        if (r.count >= minPairs && r.sum / r.count > stopAbove) break;
    }
    return r;
}

const Table avx2Table{"avx2", signaturesAvx2, absDiffSumAvx2, centreAvx2, pairsAvx2};

}  // namespace

const Table* avx2() { return __builtin_cpu_supports("avx2") ? &avx2Table : nullptr; }

}  // namespace scroll::kernels
