// A real Qt scroll area with a classic scroll bar, drawn offscreen at
// successive scroll positions as a capture would see it: the joined picture
// is the document itself, with no piece of the bar in it.
#include <gtest/gtest.h>

#include "scroll/auto_stitcher.h"
#include "scroll/stitch_cases.h"
#include "scroll_area_document.h"

using namespace scroll;

namespace {

using scrolltest::Document;

// One way of laying out the document. The scale turns scroll distances into picture pixels, and
// rightToLeft puts the vertical bar at the left edge.
struct AreaCase {
    Qt::Orientation orientation;
    int scale;
    bool rightToLeft = false;
};

class ScrollArea : public ::testing::TestWithParam<AreaCase> {};

}  // namespace

TEST_P(ScrollArea, DocumentJoinsWithoutItsScrollBar) {
    const auto [orientation, scale, rightToLeft] = GetParam();
    const bool vertical = orientation == Qt::Vertical;
    Document doc(orientation, vertical ? QSize(640, 480) : QSize(640, 360), std::nullopt, rightToLeft);
    QScrollBar* bar = doc.bar(orientation);
    // QScrollBar clamps setValue() to its range. With a maximum below 1330 the last positions
    // would be cut short, and the distances expected below would be wrong.
    ASSERT_GT(bar->maximum(), 1500);
    // The bar's thickness is what the viewport lacks of the area across the scroll direction. It
    // has to be clearly above zero, or there would be no band for the stitcher to leave out.
    const int barExtent = vertical ? doc.area.width() - doc.area.viewport()->width()
                                   : doc.area.height() - doc.area.viewport()->height();
    ASSERT_GT(barExtent, 8);
    ASSERT_EQ(doc.area.viewport()->x() > 0, rightToLeft);  // the bar at the left edge
    if (vertical) ASSERT_EQ(doc.label->width(), doc.area.viewport()->width());
    else ASSERT_EQ(doc.label->height(), doc.area.viewport()->height());

    AutoStitcher a;
    a.force(vertical ? ScrollAxis::vertical : ScrollAxis::horizontal);
    const std::vector<int> values{0, 90, 230, 380, 520, 700, 860, 1010, 1200, 1330};
    int previous = values.front();
    for (int v : values) {
        bar->setValue(v);
        const StepResult r = a.add(doc.shot(scale));
        // Distances are expected in picture pixels: from 90 to 230 at scale 2 the stitcher must
        // report 280.
        const StepResult want = v == values.front() ? StepResult::first() : StepResult::added((v - previous) * scale);
        EXPECT_EQ(r, want) << v << ": " << toString(r);
        previous = v;
    }
    const auto joined = a.compose();
    ASSERT_TRUE(joined);
    // The page length joined, before scaling: 480 + 1330 - 0 = 1810 for the vertical cases, 640 +
    // 1330 - 0 = 1970 for the sideways ones.
    const int along = (vertical ? doc.area.height() : doc.area.width()) + values.back() - values.front();
    const QImage page = doc.page(orientation, values.front(), along, scale);
    EXPECT_EQ(joined->size(), page.size());  // the bar's band, and nothing else, left out
    EXPECT_TRUE(samePixels(*joined, page));
}

INSTANTIATE_TEST_SUITE_P(Classic, ScrollArea,
                         ::testing::Values(AreaCase{Qt::Vertical, 1}, AreaCase{Qt::Vertical, 2},
                                           AreaCase{Qt::Vertical, 1, true}, AreaCase{Qt::Horizontal, 1},
                                           AreaCase{Qt::Horizontal, 2}),
                         [](const auto& info) {
                             // Test names must be unique within the suite, so the suffix tells the
                             // two vertical cases at scale 1 apart.
                             return std::string(info.param.orientation == Qt::Vertical ? "vertical" : "sideways") +
                                    "_at_" + std::to_string(info.param.scale) + "x" +
                                    (info.param.rightToLeft ? "_right_to_left" : "");
                         });
