#pragma once
// The row signature of one captured frame: for every pixel row, the mean
// luminance of 32 cells across it and how much the row varies. Comparing
// frames touches these 32 floats a row instead of the pixels.
#include <QImage>
#include <array>
#include <optional>
#include <vector>

namespace scroll {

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

    // Mean absolute difference of the two rows' cells; at most 2 counts as the same row.
    float rowDiff(int64_t y, const Frame& other, int64_t otherY) const;

private:
    Frame() = default;
    QImage image_;
    int64_t width_ = 0;
    int64_t height_ = 0;
    std::vector<Signature> rows_;
    std::vector<float> rowVar_;
};

}  // namespace scroll
