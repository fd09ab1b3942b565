// What each Wayland path to posted scrolling sends for a distance: the sign
// its desktop expects, and pixels or whole clicks.
#include "platform/wayland/axis_path.h"

#include <gtest/gtest.h>

#include <vector>

using platform::wayland::AxisConverter;
using platform::wayland::AxisEvent;
using platform::wayland::AxisPath;

namespace {

struct Amount {
    double dx, dy;
};

std::string show(const std::vector<AxisEvent>& events) {
    std::string s;
    for (const AxisEvent& e : events) s += "(" + std::to_string(e.horizontal) + "," + std::to_string(e.vertical) + ")";
    return s.empty() ? "nothing" : s;
}

}  // namespace

TEST(AxisConverter, EachDesktopGetsItsOwnSignAndUnits) {
    const double k = AxisConverter::kdeUnitsPerClick;
    struct Case {
        const char* name;
        AxisPath path;
        double pixelsPerClick;
        std::vector<Amount> amounts;
        std::vector<std::vector<AxisEvent>> want;  // for each amount
    } cases[] = {
        // Positive axis values scroll towards the end: our negative amounts.
        {"wlroots: exact pixels, down and right towards the end", AxisPath::virtualPointer, 120,
         {{0, -5}, {0, 3}, {-7.5, 0}, {2, -1}},
         {{{0, 5}}, {{0, -3}}, {{7.5, 0}}, {{-2, 1}}}},
        {"GNOME's portal: the same", AxisPath::gnomePortal, 120, {{0, -90}, {4, 0}}, {{{0, 90}}, {{-4, 0}}}},
        // One event a click, the sign inverted once more; the rest carries over.
        {"KDE's portal: whole clicks the other way", AxisPath::kdePortal, 40,
         {{0, -30}, {0, -30}, {0, -100}, {0, 50}, {-40, 0}},
         {{}, {{0, -k}}, {{0, -k}, {0, -k}, {0, -k}}, {{0, k}}, {{-k, 0}}}},
        {"KDE's portal: turning back drops what was saved up", AxisPath::kdePortal, 40,
         {{0, -30}, {0, 20}, {0, 20}},
         {{}, {}, {{0, k}}}},
        {"nothing to send for nothing", AxisPath::virtualPointer, 120, {{0, 0}}, {{}}},
    };
    for (const Case& c : cases) {
        AxisConverter conv(c.path);
        conv.setPixelsPerClick(c.pixelsPerClick);
        EXPECT_EQ(conv.exactPixels(), c.path != AxisPath::kdePortal) << c.name;
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            const auto got = conv.convert(c.amounts[i].dx, c.amounts[i].dy);
            EXPECT_EQ(got, c.want[i]) << c.name << ", amount " << i << ": " << show(got);
        }
    }
}

TEST(AxisConverter, ClicksAreCountedOnlyWhereTheDesktopTakesClicks) {
    AxisConverter kde(AxisPath::kdePortal);
    kde.setPixelsPerClick(50);
    kde.convert(-20, -120);
    kde.convert(0, 100);
    EXPECT_EQ(kde.clicksPosted().vertical, 0);  // two clicks down (20 carried), then two up
    EXPECT_EQ(kde.clicksPosted().horizontal, 0);
    kde.convert(-60, -60);
    EXPECT_EQ(kde.clicksPosted().vertical, -1);
    EXPECT_EQ(kde.clicksPosted().horizontal, -1);

    AxisConverter wlr(AxisPath::virtualPointer);
    wlr.convert(0, -500);
    EXPECT_EQ(wlr.clicksPosted().vertical, 0);
}
