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

struct FixedParts {
    // Columns at the bar edge that stayed or moved against the content, with
    // something in them that moved (a thumb): a scroll bar. 0 when none.
    int band = 0;
    // Fixed rectangles over the body, in view pixels, outside the band: the
    // same pixels at the same place in both frames while the content under
    // them moved.
    std::vector<QRect> overlays;
};

// `prev` and `cur` are consecutive joined frames, cur showing row y + shift
// of prev at row y; rows [top, height − bottom) are their body.
// `knownBand` is a band already seen on this view: floating parts inside it
// belong to the bar. Once `bandSettled`, the band is not looked for again
// and its columns are not looked at.
FixedParts findFixedParts(const Frame& prev, const Frame& cur, int64_t shift, int64_t top, int64_t bottom,
                          bool barOnLeft, int knownBand, bool bandSettled = false);

// The widest band taken for a scroll bar: 24 points at two pixels a point.
int maxBarBand(const Frame& frame);

}  // namespace scroll
