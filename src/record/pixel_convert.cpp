#include "record/pixel_convert.h"

#include <cstddef>

namespace record {

namespace {

// BT.709 in 15-bit fixed point, scaled to 219 (luma) and 224 (chroma) levels.
constexpr int yr = 5983, yg = 20127, yb = 2032;
constexpr int ur = -3299, ug = -11094, ub = 14393;
constexpr int vr = 14393, vg = -13074, vb = -1319;

}  // namespace

// Written so that the compiler vectorises it; AVX2 where the CPU has it.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
void bgraToI420(const uint8_t* bgra, int stride, int width, int height, const Planes& out) {
    for (int row = 0; row + 1 < height; row += 2) {
        const uint8_t* s0 = bgra + ptrdiff_t(row) * stride;
        const uint8_t* s1 = s0 + stride;
        uint8_t* y0 = out.y + ptrdiff_t(row) * out.yStride;
        uint8_t* y1 = y0 + out.yStride;
        for (int x = 0; x < width; ++x) {
            y0[x] = uint8_t((yr * s0[4 * x + 2] + yg * s0[4 * x + 1] + yb * s0[4 * x] + (16 << 15) + (1 << 14)) >> 15);
            y1[x] = uint8_t((yr * s1[4 * x + 2] + yg * s1[4 * x + 1] + yb * s1[4 * x] + (16 << 15) + (1 << 14)) >> 15);
        }
        uint8_t* u = out.u + ptrdiff_t(row / 2) * out.uStride;
        uint8_t* v = out.v + ptrdiff_t(row / 2) * out.vStride;
        // Chroma of each 2 × 2 block from the sum of its four pixels.
        for (int x = 0; x < width / 2; ++x) {
            const int b = s0[8 * x] + s0[8 * x + 4] + s1[8 * x] + s1[8 * x + 4];
            const int g = s0[8 * x + 1] + s0[8 * x + 5] + s1[8 * x + 1] + s1[8 * x + 5];
            const int r = s0[8 * x + 2] + s0[8 * x + 6] + s1[8 * x + 2] + s1[8 * x + 6];
            u[x] = uint8_t((ur * r + ug * g + ub * b + (128 << 17) + (1 << 16)) >> 17);
            v[x] = uint8_t((vr * r + vg * g + vb * b + (128 << 17) + (1 << 16)) >> 17);
        }
    }
}

}  // namespace record
