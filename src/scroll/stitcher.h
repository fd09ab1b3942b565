#pragma once
// Joins the frames of one vertically scrolling view into one tall picture:
// measures how far each frame moved against the last joined one, appends the
// rows that came into view, and finds the fixed header and footer on the way.
// The composed picture leaves out a scroll bar at the bar edge, puts the
// page back where a floating part covered it, from a frame that saw it, and
// takes each place from the views of it that agree.
#include <QImage>
#include <QRect>
#include <memory>
#include <optional>
#include <vector>

#include "scroll/fixed_parts.h"
#include "scroll/frame.h"
#include "scroll/position_vote.h"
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
    // Without the scroll bar's band once it showed in two joins, with the
    // page under floating parts wherever a later frame showed it uncovered,
    // and each place as most of the views of it showed it.
    std::optional<QImage> compose() const;
    // Widths of the scroll bars' bands left out of compose, at the left and
    // the right edge; 0 while there is none.
    Bands bands() const;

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
    // Rows of the picture that a floating part covered, in picture rows and
    // view columns, waiting for a frame that shows them uncovered.
    struct Covered {
        int x0, x1;
        int64_t row0, row1;
    };
    // Pixels of the page taken from such a frame.
    struct Patch {
        int x0;
        int64_t row;
        QImage pixels;
    };
    void noteJoin(const Frame& prev, const Frame& cur, int64_t shift);
    // Takes what `frame`, whose row 0 is picture row `at`, shows of `wanted`
    // outside `cover`; what it cannot give stays in `wanted`.
    void takePatches(std::vector<Covered>& wanted, const Frame& frame, int64_t at, const std::vector<QRect>& cover,
                     std::vector<Patch>& into) const;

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

    Bands bandJoins_;  // joins that showed a scroll bar's band, per edge
    Bands bandSeen_;   // the widest of them
    std::vector<QRect> lastCover_;  // floating parts over last_, from its own join
    int64_t lastAt_ = 0;            // picture row of last_'s row 0
    int64_t lastFrom_ = 0;          // first row of last_ that the picture takes
    std::vector<Covered> covered_;
    std::vector<Patch> patches_;
    PositionVote vote_;
};

}  // namespace scroll
