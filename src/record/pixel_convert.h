#pragma once
// 32-bit BGRA to planar 4:2:0 limited-range BT.709, the encoder's input.
// Our own loop because the scaler's generic path costs about three times as
// much per frame for a same-size conversion.
#include <cstdint>

namespace record {

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride, uStride, vStride;
};

// `width` and `height` even; alpha is ignored (screen frames are opaque).
void bgraToI420(const uint8_t* bgra, int stride, int width, int height, const Planes& out);

}  // namespace record
