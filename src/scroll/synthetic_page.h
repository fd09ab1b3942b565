#pragma once
// Long pages drawn from a seed, for the stitching self-check and the tests:
// a view of the page at any scroll offset, with its fixed parts, and the
// picture a correct stitch of a run of offsets must give.
#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

namespace scroll {

struct PageDesign {
    enum class Content {
        text,         // paragraphs, headings, pictures and rules
        nearlyBlank,  // a short line now and then on white
        repeatedRow,  // one line of text over and over
        digitTable,   // table rows that differ only in their digits
    };
    Content content = Content::text;
    bool dark = false;
    int width = 480;   // the view, in points (for a sideways page: its height)
    int height = 600;  // (for a sideways page: its width)
    int scale = 1;     // pixels per point
    int header = 56;   // fixed bands, in points; 0 for none
    int footer = 40;
    bool translucentHeader = false;  // the body shows through the header
    int sidebar = 0;                 // fixed band at the left edge, in points
    bool scrollBar = false;          // a classic bar at the right edge: end buttons, a thumb that moves
    bool barOnOtherSide = false;     // the bar at the left edge (a right-to-left page; sideways: the top)
    bool trackBorder = false;        // the bar's track edged towards the page by a line and a flat light stripe
    bool cornerButton = false;       // a floating button fixed in the body's lower corner away from the bar
    int topMargin = 0;               // blank points at the top of the page
    bool animatedBand = false;       // a band in the page that changes every frame
    bool sideways = false;           // the page scrolls horizontally
    uint32_t seed = 1;
    int length = 4000;  // the page, in points
};

// Rows of the view that a hover highlight tints, in points from the top.
struct Hover {
    int from = 0;
    int to = 0;
};

// What passes over the view in one frame: never the same pixels twice.
struct Passing {
    int bubbleAlpha = 0;      // 0–256: a link's address bubble at the body's lower left, fading in or out
    uint32_t bubbleText = 0;  // which address it shows, and so how wide it is
    bool tooltip = false;     // a tooltip in the middle of the body
    bool caret = false;       // the page's text caret, in a field of the page, blinked on
    bool operator==(const Passing&) const = default;
};

// One frame of a run as a stitch joins it.
struct Shown {
    int offset = 0;       // points
    bool bubble = false;  // drawn with the address bubble
};

class SyntheticPage {
public:
    explicit SyntheticPage(PageDesign design);

    const PageDesign& design() const { return design_; }
    static constexpr int barWidth = 12;  // points

    // The view scrolled to `offset` points; `tick` drives the animated band.
    // `bubble` shows a link's address bubble in the body's lower left corner.
    // `passing` draws what passes over it; the expected pictures never show that.
    QImage frame(int offset, int tick = 0, std::optional<Hover> hover = std::nullopt, bool bubble = false,
                 Passing passing = {}) const;
    // Header, the page from the first to the last offset, and footer, as a
    // stitch that joined every forward move (each offset beyond the furthest
    // so far) at its true shift must give it: without the scroll bar, and
    // without the floating button and bubble wherever some joined frame
    // showed the page under them.
    QImage expected(const std::vector<Shown>& frames) const;
    QImage expected(const std::vector<int>& offsets) const;

    // One laid-out piece of the page, in points.
    struct Element {
        enum class Kind { line, heading, picture, rule, digitRow, video };
        Kind kind;
        int y, h;
        int x0, x1;
        uint32_t seed;
    };

private:
    struct Box {
        int x0, y0, x1, y1;  // view pixels, upright
    };
    QImage upright(int offset, int tick, std::optional<Hover> hover, bool bubble, bool overlays = true,
                   Passing passing = {}) const;
    // The floating parts drawn over the body of an upright view.
    std::vector<Box> overlays(bool bubble) const;
    // Whether the bar lies at the left of the upright view, which turned is
    // the bottom of a sideways one.
    bool barAtLeft() const { return design_.sideways != design_.barOnOtherSide; }
    void drawPage(uint32_t* bits, int stride, int x0, int x1, int y0, int y1, int64_t pageY, int tick) const;

    PageDesign design_;
    std::vector<Element> elements_;
};

}  // namespace scroll
