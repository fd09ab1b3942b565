#pragma once
// What did not follow a measured join. Content that scrolls shows row
// y + shift of the older frame at row y of the newer one, pixel for pixel;
// a scroll bar and the things floating over a page do not. Found from the
// pixels of the two frames once the shift is known.
#include <QRect>
#include <cstdint>
#include <vector>

#include "scroll/frame.h"

namespace scroll {

// Widths of a scroll bar's band at the left and the right edge; 0 for none.
struct Bands {
    int left = 0;
    int right = 0;
    int& at(bool leftEdge) { return leftEdge ? left : right; }
    int at(bool leftEdge) const { return leftEdge ? left : right; }
};

struct FixedParts {
    // Columns at an edge that stayed or moved against the content, with
    // something in them that moved (a thumb): a scroll bar.
    Bands bands;
    // Fixed rectangles over the body, in view pixels, outside the bands: the
    // same pixels at the same place in both frames while the content under
    // them moved.
    std::vector<QRect> overlays;
};

// `prev` and `cur` are consecutive joined frames, cur showing row y + shift
// of prev at row y; rows [top, height − bottom) are their body; `barOnLeft`
// is the edge their signatures leave out. `known` are bands already seen on
// this view: floating parts inside them belong to the bar. An edge whose
// band is `settled` is not looked at again.
FixedParts findFixedParts(const Frame& prev, const Frame& cur, int64_t shift, int64_t top, int64_t bottom,
                          bool barOnLeft, Bands known = {}, Bands settled = {});

}  // namespace scroll
