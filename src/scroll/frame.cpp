#include "scroll/frame.h"

#include <algorithm>
#include <cmath>

#include "scroll/eight_bit.h"
#include "scroll/row_kernels.h"

namespace scroll {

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
    int start[cells], end[cells];
    for (int c = 0; c < cells; ++c) {
        start[c] = x0 + int((int64_t(w) * c) / cells);
        end[c] = x0 + int((int64_t(w) * (c + 1)) / cells);
        if (end[c] < start[c] + 1) end[c] = start[c] + 1;
    }

    Frame f;
    f.image_ = image;
    f.pixels_ = pixels;
    const auto fmt = pixels.format();
    if (fmt == QImage::Format_RGB32 || fmt == QImage::Format_RGBX8888) f.pixelMask_ = 0x00ffffffu;
    f.width_ = W;
    f.height_ = H;
    f.rows_.resize(size_t(H));
    f.rowVar_.resize(size_t(H));
    const double scale = std::max(2.0, image.devicePixelRatio());
    f.barZone_ = std::min(int(std::lround(24 * scale)), W / 4);
    f.zoneHash_.resize(size_t(H));
    const int zx = barOnLeft ? 0 : W - f.barZone_;
    for (int y = 0; y < H; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels.constScanLine(y)) + zx;
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (int x = 0; x < f.barZone_; ++x) h = (h ^ (row[x] & f.pixelMask_)) * 0x100000001b3ull;
        f.zoneHash_[size_t(y)] = h;
    }
    kernels::active().signatures(pixels.constBits(), long(pixels.bytesPerLine()), H, bgra, start, end,
                                 f.rows_.front().data(), f.rowVar_.data());
    return f;
}

float Frame::rowDiff(int64_t y, const Frame& other, int64_t otherY) const {
    return kernels::active().absDiffSum(rows_[size_t(y)].data(), other.rows_[size_t(otherY)].data()) / 32.0f;
}

}  // namespace scroll
