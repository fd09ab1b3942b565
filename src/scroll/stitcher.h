#pragma once
// Joins the frames of one vertically scrolling view into one tall picture:
// measures how far each frame moved against the last joined one, appends the
// rows that came into view, and finds the fixed header and footer on the way.
#include <QImage>
#include <memory>
#include <optional>
#include <vector>

#include "scroll/frame.h"
#include "scroll/step_result.h"

namespace scroll {

class Stitcher {
public:
    Stitcher(int64_t maxPixels, bool barOnLeft);

    // One captured frame; all frames must come from the same view.
    StepResult add(const QImage& picture);

    // Height of the picture compose would return.
    int64_t height() const;
    std::optional<QImage> lastStrip() const;
    // The first frame down to its footer (all of it until the bands are settled).
    std::optional<QImage> head() const;
    std::optional<QImage> compose() const;

    bool isFull() const { return isFull_; }
    bool hasFirst() const { return first_ != nullptr; }
    // Fixed header and footer in rows; −1 until the first join settles them.
    int64_t top() const { return top_; }
    int64_t bottom() const { return bottom_; }

    // Distance of two row signatures over the listed cells, each row taken
    // relative to its own mean so an even brightness change does not count.
    static float diff(const Frame::Signature& a, const Frame::Signature& b, const std::vector<int>& cells);
    // By how many rows w ≥ 1 prev must move up for its body to match cur's
    // (row y of cur shows row y + w of prev), ignoring `top` and `bottom`
    // rows; none when no shift is reliable.
    static std::optional<int64_t> findShift(const Frame& cur, const Frame& prev, int64_t top, int64_t bottom);

    static constexpr float sameRow = 2.0f;

private:
    std::shared_ptr<const Frame> first_;
    std::shared_ptr<const Frame> last_;
    std::vector<QImage> strips_;
    int64_t top_ = -1;
    int64_t bottom_ = -1;
    int64_t bodyHeight_ = 0;
    bool isFull_ = false;
    int64_t maxPixels_;
    float tolerance_ = sameRow;
    bool barOnLeft_;
};

}  // namespace scroll
