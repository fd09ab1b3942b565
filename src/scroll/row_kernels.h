#pragma once
// The inner loops of row signatures and row distances. Every path sums its
// 32 cells in one fixed order (eight lanes of four cells, then a pairwise
// tree), so the vector paths give bit-equal results to the scalar one.
#include <cstdint>

namespace scroll::kernels {

struct PairSums {
    double sum = 0;
    int count = 0;
};

struct Table {
    const char* name;
    // Row signatures of a picture of 8-bit premultiplied pixels: for each row
    // and cell c the sum of 3R+6G+B over columns [start[c], end[c]) divided
    // by 10 × the column count; then the row's mean absolute deviation.
    // `bgra` says the bytes of a pixel are B, G, R, A instead of R, G, B, A.
    void (*signatures)(const uint8_t* bits, long stride, int height, bool bgra, const int* start,
                       const int* end, float* rows, float* rowVar);
    // Sum over the 32 cells of |a − b|.
    float (*absDiffSum)(const float* a, const float* b);
    // Each of `count` rows minus its mean over the masked cells (mask 1 or 0,
    // `k` cells set); unmasked cells become 0.
    void (*centre)(const float* rows, int count, const float* mask, float k, float* out);
    // The pairs (row y of cur, row y + w of prev) for y = y0, y0 + step, …
    // while y < yEnd, skipping pairs of two flat rows: the sum of absDiffSum / k
    // over the measured pairs and their count. Stops once at least `minPairs`
    // are measured and the running mean exceeds `stopAbove`.
    // One row of 8-bit pixels to premultiplied R, G, B, A bytes: R and B
    // swapped when `bgra`, alpha forced to 255 when `opaque`.
    void (*toRgba)(const uint8_t* src, uint8_t* dst, int width, bool bgra, bool opaque);
    PairSums (*pairs)(const float* cur, const float* prev, const float* curVar, const float* prevVar, int y0,
                      int yEnd, int step, int w, float k, int minPairs, double stopAbove);
};

const Table& scalar();
// The AVX2 path, or none when this processor lacks it.
const Table* avx2();
// The path in use: the fastest the processor supports unless set otherwise.
const Table& active();
void setActive(const Table& table);

// Lane-ordered sum of 32 floats, the order every path keeps.
float sum32(const float* v);

constexpr int cells = 32;
constexpr float flatVar = 0.5f;

}  // namespace scroll::kernels
