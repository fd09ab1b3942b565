#include "scroll/frame.h"

#include "scroll/eight_bit.h"
#include "scroll/row_kernels.h"

namespace scroll {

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
    int w, x0;
    if (W >= 640) {
        w = W - 40;
        x0 = barOnLeft ? 40 : 0;
    } else {
        const int k = W / 16;
        w = W - k;
        x0 = barOnLeft ? k : 0;
    }
    int start[cells], end[cells];
    for (int c = 0; c < cells; ++c) {
        start[c] = x0 + int((int64_t(w) * c) / cells);
        end[c] = x0 + int((int64_t(w) * (c + 1)) / cells);
        if (end[c] < start[c] + 1) end[c] = start[c] + 1;
    }

    Frame f;
    f.image_ = image;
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
