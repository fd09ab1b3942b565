/*
 * Computes row signatures, row distances, centred rows and pixel conversion in plain C++, and
 * keeps the table of functions in use. Float totals over a row's 32 cells go through sum32, and
 * the results depend on its order of additions. active() picks a table on first use and keeps it
 * in an atomic pointer until setActive replaces it, so code that takes its kernels from active()
 * need not know which path runs.
 */
#include "scroll/row_kernels.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace scroll::kernels {

// Float addition rounds at each step, so another grouping can change the last bits and part the
// scalar results from the vector ones. Cell 0 is added to 8, 16 and 24 first, then to the total of
// lane 4.
float sum32(const float* v) {
    float acc[8];
    for (int l = 0; l < 8; ++l) acc[l] = ((v[l] + v[l + 8]) + v[l + 16]) + v[l + 24];
    float s[4];
    for (int l = 0; l < 4; ++l) s[l] = acc[l] + acc[l + 4];
    const float t0 = s[0] + s[2], t1 = s[1] + s[3];
    return t0 + t1;
}

namespace {

void signaturesScalar(const uint8_t* bits, long stride, int height, bool bgra, const int* start, const int* end,
                      float* rows, float* rowVar) {
    const int ro = bgra ? 2 : 0, bo = bgra ? 0 : 2;
    float div[cells];
    // The weights 3, 6 and 1 add up to 10, so a white pixel gives 2550 / 10 = 255. A cell needs at
    // least one column.
    for (int c = 0; c < cells; ++c) div[c] = float(10 * (end[c] - start[c]));
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = bits + stride * y;
        float* cell = rows + long(y) * cells;
        for (int c = 0; c < cells; ++c) {
            uint32_t s = 0;
            for (int x = start[c]; x < end[c]; ++x) {
                const uint8_t* p = line + 4 * x;
                s += 3u * p[ro] + 6u * p[1] + p[bo];
            }
            cell[c] = float(s) / div[c];
        }
        const float m = sum32(cell) * 0.03125f;
        float dev[cells];
        for (int c = 0; c < cells; ++c) dev[c] = std::fabs(cell[c] - m);
        rowVar[y] = sum32(dev) * 0.03125f;
    }
}

float absDiffSumScalar(const float* a, const float* b) {
    float d[cells];
    for (int c = 0; c < cells; ++c) d[c] = std::fabs(a[c] - b[c]);
    return sum32(d);
}

void centreScalar(const float* rows, int count, const float* mask, float k, float* out) {
    for (int y = 0; y < count; ++y) {
        const float* r = rows + long(y) * cells;
        float* o = out + long(y) * cells;
        float masked[cells];
        for (int c = 0; c < cells; ++c) masked[c] = r[c] * mask[c];
        const float mean = sum32(masked) / k;
        for (int c = 0; c < cells; ++c) o[c] = (r[c] - mean) * mask[c];
    }
}

void toRgbaScalar(const uint8_t* src, uint8_t* dst, int width, bool bgra, bool opaque) {
    const uint32_t alpha = opaque ? 0xff000000u : 0;
    for (int x = 0; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        // Green and alpha stay put: 0xff112233 becomes 0xff332211.
        if (bgra) p = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
        p |= alpha;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

PairSums pairsScalar(const float* cur, const float* prev, const float* curVar, const float* prevVar, int y0,
                     int yEnd, int step, int w, float k, int minPairs, double stopAbove) {
    // Sums of whole-row distances; the division by k is made once at the end.
    const double limit = stopAbove * k;
    PairSums r;
    for (int y = y0; y < yEnd; y += step) {
        // Without a branch: text rows and blank rows alternate too irregularly to predict.
        const bool measured = !(curVar[y] <= flatVar && prevVar[y + w] <= flatVar);
        const float d = absDiffSumScalar(cur + long(y) * cells, prev + long(y + w) * cells);
        r.sum += measured ? double(d) : 0.0;
        r.count += measured;
        // Multiplying the limit by the count saves a division a row: with k = 32, stopAbove = 2
        // and four pairs measured, the loop stops once the sum passes 256.
        if (r.count >= minPairs && r.sum > limit * r.count) break;
    }
    r.sum /= k;
    return r;
}

const Table scalarTable{"scalar", signaturesScalar, absDiffSumScalar, centreScalar, toRgbaScalar, pairsScalar};

const Table& fastest() {
    const Table* v = avx2();
    return v ? *v : scalarTable;
}

std::atomic<const Table*> current{nullptr};

}  // namespace

const Table& scalar() { return scalarTable; }

const Table& active() {
    const Table* t = current.load(std::memory_order_acquire);
    if (!t) {
        t = &fastest();
        current.store(t, std::memory_order_release);
    }
    return *t;
}

// Only the address is kept, so the table must outlive its use.
void setActive(const Table& table) { current.store(&table, std::memory_order_release); }

}  // namespace scroll::kernels
