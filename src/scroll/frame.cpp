#include "scroll/frame.h"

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
    kernels::active().signatures(pixels.constBits(), long(pixels.bytesPerLine()), H, bgra, start, end,
                                 f.rows_.front().data(), f.rowVar_.data());
    return f;
}

float Frame::rowDiff(int64_t y, const Frame& other, int64_t otherY) const {
    return kernels::active().absDiffSum(rows_[size_t(y)].data(), other.rows_[size_t(otherY)].data()) / 32.0f;
}

}  // namespace scroll
