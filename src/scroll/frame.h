#pragma once
// The row signature of one captured frame: for every pixel row, the mean
// luminance of 32 cells across it and how much the row varies. Comparing
// frames touches these 32 floats a row instead of the pixels.
#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace scroll {

// The columns that signatures are taken over: [x0, x0 + width). The rest of
// the frame, at the bar edge, is where a scroll bar may be drawn.
struct SignatureColumns {
    int x0 = 0;
    int width = 0;
};
SignatureColumns signatureColumns(int width, bool barOnLeft);

class Frame {
public:
    static constexpr int cells = 32;
    using Signature = std::array<float, cells>;

    // None when the picture is smaller than 16 × 16 pixels or unreadable.
    // `barOnLeft` says on which edge a scroll bar may be drawn; that band is
    // left out of every signature.
    static std::optional<Frame> make(const QImage& image, bool barOnLeft);

    const QImage& image() const { return image_; }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    const std::vector<Signature>& rows() const { return rows_; }
    const std::vector<float>& rowVar() const { return rowVar_; }
    // The pixels the signature was taken from, 8-bit premultiplied, four
    // bytes each; `samePixel` compares two of them, ignoring the fourth byte
    // of formats that are opaque whatever it holds.
    const uint32_t* pixelRow(int64_t y) const {
        return reinterpret_cast<const uint32_t*>(pixels_.constScanLine(int(y)));
    }
    uint32_t pixelMask() const { return pixelMask_; }
    QImage::Format pixelFormat() const { return pixels_.format(); }
    // Width of the zones at the left and right edges where a scroll bar is
    // looked for: 24 points at two pixels a point (or the picture's own
    // scale, if more), at most a quarter of the width.
    int barZone() const { return barZone_; }
    // A hash of row y's pixels in the left or right zone, so that rows of it
    // that are equal in two frames are told apart without reading them.
    uint64_t zoneHash(int64_t y, bool left) const { return zoneHash_[size_t(2 * y + (left ? 0 : 1))]; }
    // Frames whose pixels can be compared word for word.
    bool comparableWith(const Frame& other) const {
        return pixels_.format() == other.pixels_.format() && width_ == other.width_ && height_ == other.height_;
    }

    // Mean absolute difference of the two rows' cells; at most 2 counts as the same row.
    float rowDiff(int64_t y, const Frame& other, int64_t otherY) const;

private:
    Frame() = default;
    QImage image_;
    QImage pixels_;
    uint32_t pixelMask_ = 0xffffffffu;
    int barZone_ = 0;
    std::vector<uint64_t> zoneHash_;  // left and right, row by row
    int64_t width_ = 0;
    int64_t height_ = 0;
    std::vector<Signature> rows_;
    std::vector<float> rowVar_;
};

}  // namespace scroll
