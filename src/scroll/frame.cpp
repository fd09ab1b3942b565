/*
 * Turns a picture into what later comparisons need. The pixels are first brought to four bytes
 * each, the signature columns are split into cells, and the rows are then walked in blocks,
 * filling the cell values, the variation and two edge hashes of each row. Comparing rows
 * afterwards reads only the cell values. Both the filling and the comparing go through the active
 * row kernels.
 */
#include "scroll/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scroll/eight_bit.h"
#include "scroll/row_kernels.h"

namespace scroll {

// The two rules meet without a jump: 639 wide leaves out 639 / 16 = 39 columns, 640 leaves out 40.
// A width of 320 with the bar on the right gives {0, 300}.
SignatureColumns signatureColumns(int W, bool barOnLeft) {
    if (W >= 640) return {barOnLeft ? 40 : 0, W - 40};
    const int k = W / 16;
    return {barOnLeft ? k : 0, W - k};
}

std::optional<Frame> Frame::make(const QImage& image, bool barOnLeft) {
    const int W = image.width(), H = image.height();
    if (image.isNull() || W < 16 || H < 16) return std::nullopt;
    bool bgra = false;
    QImage pixels = image;
    if (!premultipliedBytes(pixels.format(), &bgra)) {
        pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (pixels.isNull()) return std::nullopt;
        bgra = false;
    }

    // The band where a scroll bar may be drawn is left out.
    const auto [x0, w] = signatureColumns(W, barOnLeft);
    // Each end uses the formula of the next start, so cells leave no gaps: 600 columns give [0,
    // 18), [18, 37) and so on.
    int start[cells], end[cells];
    for (int c = 0; c < cells; ++c) {
        start[c] = x0 + int((int64_t(w) * c) / cells);
        end[c] = x0 + int((int64_t(w) * (c + 1)) / cells);
        // Below 32 columns some cells come out empty and are widened to one column, so neighbours
        // may overlap: with 15 columns, cells 0 and 1 are both [0, 1).
        if (end[c] < start[c] + 1) end[c] = start[c] + 1;
    }

    Frame f;
    // Without a conversion both images share one buffer, as QImage copies are implicitly shared.
    f.image_ = image;
    f.pixels_ = pixels;
    const auto fmt = pixels.format();
    if (fmt == QImage::Format_RGB32 || fmt == QImage::Format_RGBX8888) f.pixelMask_ = 0x00ffffffu;
    f.width_ = W;
    f.height_ = H;
    f.rows_.resize(size_t(H));
    f.rowVar_.resize(size_t(H));
    const double scale = std::max(2.0, image.devicePixelRatio());
    // A ratio of 1 or 2 gives 48 columns and 3 gives 72; a picture 100 wide is capped at 25.
    f.barZone_ = std::min(int(std::lround(24 * scale)), W / 4);
    f.zoneHash_.resize(2 * size_t(H));
    const uint64_t mask2 = uint64_t(f.pixelMask_) << 32 | f.pixelMask_;
    // Equal masked pixels give equal hashes, but equal hashes are no strict proof of equal pixels.
    auto hash = [&](int y, int zx) {
        // Four independent lanes of two pixels each, so that the multiplies overlap.
        const uchar* row = pixels.constScanLine(y) + 4 * zx;
        uint64_t h[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull};
        int x = 0;
        for (; x + 8 <= f.barZone_; x += 8)
            for (int l = 0; l < 4; ++l) {
                uint64_t v;
                // Copied rather than cast, since the zone may start at an address not aligned to
                // eight bytes.
                std::memcpy(&v, row + 4 * (x + 2 * l), 8);
                h[l] = (h[l] ^ (v & mask2)) * 0x100000001b3ull;
            }
        // Columns left over after the groups of eight go into the first lane: a zone of 25 has
        // one.
        for (; x < f.barZone_; ++x) {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            h[0] = (h[0] ^ (v & f.pixelMask_)) * 0x100000001b3ull;
        }
        // Each shift pair is a rotation (17 + 47 = 64, 29 + 35 = 64), so no bits of those lanes
        // are lost.
        return (h[0] ^ (h[1] >> 17) ^ (h[1] << 47)) + (h[2] ^ (h[3] >> 29) ^ (h[3] << 35));
    };
    // A few rows at a time, so that the zone is hashed while its rows are in the cache.
    const long stride = long(pixels.bytesPerLine());
    constexpr int block = 16;
    for (int y0 = 0; y0 < H; y0 += block) {
        // The last block may be short: 100 rows make six blocks of 16 and one of 4.
        const int n = std::min(block, H - y0);
        kernels::active().signatures(pixels.constBits() + stride * y0, stride, n, bgra, start, end,
                                     f.rows_[size_t(y0)].data(), f.rowVar_.data() + y0);
        for (int y = y0; y < y0 + n; ++y) {
            f.zoneHash_[2 * size_t(y)] = hash(y, 0);
            f.zoneHash_[2 * size_t(y) + 1] = hash(y, W - f.barZone_);
        }
    }
    return f;
}

// Neither row index is checked, so callers must keep both inside their frames.
float Frame::rowDiff(int64_t y, const Frame& other, int64_t otherY) const {
    return kernels::active().absDiffSum(rows_[size_t(y)].data(), other.rows_[size_t(otherY)].data()) / 32.0f;
}

}  // namespace scroll
