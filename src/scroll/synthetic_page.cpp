/*
 * Draws a made-up scrolling page frame by frame, and the tall picture a correct stitch of those
 * frames should give. The constructor lays the page out once as elements in points, each with its
 * own seed; drawPage paints whichever part is in view, and upright adds what belongs to the view,
 * such as bars, bands and floating boxes. expected draws its rows through the same upright, so
 * frames and expectation agree pixel for pixel where the page is the same. Everything depends on
 * the order of random draws: one draw more or less changes all that follow from the same
 * generator.
 */
#include "scroll/synthetic_page.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image.h"

namespace scroll {

namespace {

// A small fixed generator, so that pages are the same on every build.
struct Rand {
    // Must not become 0, because the shifts and xors in next would then return 0 for ever. The
    // added constant gives seed 0 a non-zero start.
    uint32_t s;
    explicit Rand(uint32_t seed) : s(seed * 2654435761u + 0x9e3779b9u) { next(); }
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // hi must not be below lo, or the remainder is taken by zero or by a wrapped value. range(2,
    // 9) takes the remainder by 8 and gives 2 to 9.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }  // inclusive
};

struct Rgb {
    int r, g, b;
};

// Channels must already lie in 0 to 255; a larger value would spill into the next channel. The top
// byte is always set to opaque.
uint32_t pack(Rgb c) { return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

Rgb unpack(uint32_t p) { return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)}; }

// An alpha of 256 gives over, 0 gives under. The hover tint of 60 on white turns red into (90 * 60
// + 255 * 196) / 256 = 216.
Rgb blend(Rgb over, Rgb under, int alpha256) {
    auto mix = [&](int a, int b) { return (a * alpha256 + b * (256 - alpha256)) / 256; };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}

// Digits 0–9 as 3 × 5 dots, one row of three bits per line, top first.
constexpr uint8_t digitFont[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// palette() fills these by position, so a change of order here must be made in both of its lists.
struct Palette {
    Rgb page, ink, link, rule, header, headerInk, footer, sidebar, track, thumb, tableLine;
};

Palette palette(bool dark) {
    if (dark)
        return {{28, 28, 32},    {214, 214, 218}, {120, 170, 255}, {70, 70, 78},  {46, 46, 52},   {235, 235, 240},
                {40, 40, 46},    {36, 36, 42},    {50, 50, 56},    {120, 120, 128}, {80, 80, 88}};
    return {{255, 255, 255}, {38, 38, 42},    {30, 90, 200},   {200, 200, 205}, {242, 242, 246}, {20, 20, 24},
            {236, 236, 240}, {228, 230, 236}, {240, 240, 242}, {150, 150, 156}, {180, 180, 186}};
}

// Text-like marks in one band of rows: words of letters whose tops and
// bottoms vary like ascenders and descenders.
template <class Fill>
void drawWords(Rand& rnd, int x0, int x1, int h, int minLetter, int maxLetter, int wordGap, Fill fill) {
    // The draws depend only on the arguments, never on what fill does with a letter, so text cut
    // off by the view's edge keeps the same words. fill gets columns in the caller's units and
    // rows counted from the band's top.
    int x = x0;
    while (x < x1) {
        const int letters = rnd.range(2, 9);
        const bool accent = rnd.range(0, 9) == 0;
        for (int l = 0; l < letters && x < x1; ++l) {
            const int lw = rnd.range(minLetter, maxLetter);
            // One letter in four starts at the band's top and one in five reaches its bottom. For
            // h = 12 letters span rows 3 to 10, or 0 or 12 at the tall ends.
            const int top = rnd.range(0, 3) == 0 ? 0 : h / 4;
            const int bottom = rnd.range(0, 4) == 0 ? h : h - h / 6;
            fill(x, std::min(x + lw, x1), top, bottom, accent);
            x += lw + 1;
        }
        x += wordGap + rnd.range(0, 3);
    }
}

}  // namespace

// Lays out the page from the design alone. An element's values stand in a braced list, which C++
// evaluates from left to right, so the random draws inside it come in a fixed order with every
// compiler.
SyntheticPage::SyntheticPage(PageDesign design) : design_(design) {
    Rand rnd(design.seed);
    const int left = design.sidebar + 16, right = design.width - 24;
    int y = design.topMargin;
    using K = Element::Kind;
    // A banner right under the header, so the page's first rows differ from frame to frame.
    if (design.content == PageDesign::Content::text && design.topMargin == 0) {
        elements_.push_back({K::picture, 0, 90, 0, design.width, design.seed + 1});
        y = 100;
    }
    // Elements start before length but the last one may run past it.
    while (y < design.length) {
        switch (design.content) {
        case PageDesign::Content::repeatedRow:
            // Each row has the same seed and so the same words. The page repeats every 24 points,
            // so one shift matches about as well as another 24 points away, which is what
            // findShift's second-best test refuses.
            elements_.push_back({K::line, y + 6, 12, left, right, design.seed});
            y += 24;
            break;
        case PageDesign::Content::digitTable:
            // Rows share their layout and lines and differ only in the digits, which come from the
            // row's own seed.
            elements_.push_back({K::digitRow, y, 24, left, right, rnd.next()});
            y += 24;
            break;
        case PageDesign::Content::nearlyBlank:
            y += rnd.range(40, 90);
            elements_.push_back({K::line, y, 12, rnd.range(left, left + 200), 0, rnd.next()});
            // Set afterwards because the right end depends on the x0 just drawn; it stops at the
            // column's right edge.
            elements_.back().x1 = std::min(right, elements_.back().x0 + rnd.range(60, 180));
            y += 12;
            break;
        case PageDesign::Content::text: {
            // Of ten picks one gives a heading, one a picture, one a rule, and the other seven a
            // paragraph.
            const int pick = rnd.range(0, 9);
            if (pick == 0) {
                elements_.push_back({K::heading, y + 8, 20, left, left + rnd.range(120, right - left), rnd.next()});
                y += 40;
            } else if (pick == 1) {
                const int h = rnd.range(80, 160);
                // x0 may be as much as left + 60 and the right end is at least x0 + 120, so the
                // text column must be at least 180 points wide for range to get a valid span.
                const int x0 = rnd.range(left, left + 60);
                elements_.push_back({K::picture, y + 6, h, x0, rnd.range(x0 + 120, right), rnd.next()});
                y += h + 16;
            } else if (pick == 2) {
                elements_.push_back({K::rule, y + 8, 1, left, right, 0});
                y += 18;
            } else {
                const int lines = rnd.range(2, 7);
                for (int l = 0; l < lines; ++l, y += 18) {
                    // Lines end up to 20 points short of the edge like unjustified text; the last
                    // one may stop anywhere from 60 points on.
                    const int end = l == lines - 1 ? rnd.range(left + 60, right) : right - rnd.range(0, 20);
                    elements_.push_back({K::line, y + 3, 12, left, end, rnd.next()});
                }
                y += rnd.range(8, 20);
            }
            break;
        }
        }
    }
    // A playing video in the page, drawn over what lies there: it scrolls
    // with the page but its pixels change every frame.
    if (design.animatedBand) elements_.push_back({K::video, 520, 60, left + 40, left + 160, 7});
}

// Paints the page into columns x0 to x1 and rows y0 to y1 of the image, with page pixel row pageY
// landing on image row y0. stride counts pixels, not bytes, while the elements are in points and
// are multiplied by the scale here.
void SyntheticPage::drawPage(uint32_t* bits, int stride, int x0, int x1, int y0, int y1, int64_t pageY,
                             int tick) const {
    const int s = design_.scale;
    const Palette pal = palette(design_.dark);
    for (int y = y0; y < y1; ++y)
        std::fill(bits + int64_t(y) * stride + x0, bits + int64_t(y) * stride + x1, pack(pal.page));
    const int64_t firstPage = pageY, lastPage = pageY + (y1 - y0);  // page pixel rows shown

    // Fills a rectangle given in page points, clipped to what is shown.
    auto rect = [&](int px0, int px1, int py0, int py1, Rgb c) {
        // With scale 2 and pageY 300, a rectangle from point 140 to 160 covers page rows 280 to
        // 320. It is cut to 300 to 320 and drawn in the first 20 rows from y0.
        const int64_t r0 = std::max<int64_t>(int64_t(py0) * s, firstPage);
        const int64_t r1 = std::min<int64_t>(int64_t(py1) * s, lastPage);
        const int c0 = std::max(px0 * s, x0), c1 = std::min(px1 * s, x1);
        if (r0 >= r1 || c0 >= c1) return;
        for (int64_t r = r0; r < r1; ++r)
            std::fill(bits + (y0 + r - pageY) * stride + c0, bits + (y0 + r - pageY) * stride + c1, pack(c));
    };

    using K = Element::Kind;
    for (const Element& e : elements_) {
        if (int64_t(e.y + e.h) * s <= firstPage || int64_t(e.y) * s >= lastPage) continue;
        // A fresh generator for each element makes it look the same at any offset, whichever
        // elements above it were skipped as out of view.
        Rand rnd(e.seed);
        switch (e.kind) {
        case K::line:
        case K::heading: {
            const bool heading = e.kind == K::heading;
            drawWords(rnd, e.x0, e.x1, e.h, heading ? 5 : 3, heading ? 9 : 6, heading ? 7 : 5,
                      [&](int a, int b, int top, int bottom, bool accent) {
                          rect(a, b, e.y + top, e.y + bottom, accent ? pal.link : pal.ink);
                      });
            break;
        }
        case K::rule:
            rect(e.x0, e.x1, e.y, e.y + 1, pal.rule);
            break;
        case K::picture:
        case K::video: {
            // Smooth shading that differs from row to row; the video's moves with the tick.
            const double phase = e.kind == K::video ? tick * 0.9 : e.seed % 100;
            const int64_t r0 = std::max<int64_t>(int64_t(e.y) * s, firstPage);
            const int64_t r1 = std::min<int64_t>(int64_t(e.y + e.h) * s, lastPage);
            const int c0 = std::max(e.x0 * s, x0), c1 = std::min(e.x1 * s, x1);
            for (int64_t r = r0; r < r1; ++r) {
                uint32_t* line = bits + (y0 + r - pageY) * stride;
                // Measured from the element's own corner in points, so the shading moves with the
                // page and does not depend on the offset. At scale 2 neighbouring pixels are half
                // a point apart.
                const double py = double(r) / s - e.y;
                for (int c = c0; c < c1; ++c) {
                    const double px = double(c) / s - e.x0;
                    // The terms keep v between 10 and 230, so the first clamp never cuts; only l +
                    // 30 can pass 255 and be held there.
                    const double v = 120 + 70 * std::sin(px * 0.045 + phase) * std::cos(py * 0.06 - phase * 0.7) +
                                     40 * std::sin((px + py) * 0.021 + phase);
                    const int l = std::clamp(int(v), 0, 255);
                    line[c] = pack({std::clamp(l + 30, 0, 255), l, std::clamp(255 - l, 0, 255)});
                }
            }
            break;
        }
        case K::digitRow: {
            rect(e.x0, e.x1, e.y, e.y + 1, pal.tableLine);
            static constexpr int columns[] = {0, 70, 170, 270, 370};
            static constexpr int digitsIn[] = {4, 6, 5, 6, 3};
            for (int col = 0; col < 5; ++col) {
                const int cx = e.x0 + columns[col];
                // The column line stands 8 points left of the column's digits; the first column
                // has none.
                if (col > 0) rect(cx - 8, cx - 7, e.y, e.y + 24, pal.tableLine);
                for (int d = 0; d < digitsIn[col]; ++d) {
                    const auto& glyph = digitFont[rnd.next() % 10];
                    const int gx = cx + d * 8;
                    // Bit 2 of a glyph row is its left dot. A dot is 2 × 2 points, so a digit is 6
                    // wide and 10 high, from 7 to 17 points below the row's top, with the next
                    // digit 8 points on.
                    for (int gy = 0; gy < 5; ++gy)
                        for (int b = 0; b < 3; ++b)
                            if (glyph[gy] >> (2 - b) & 1)
                                rect(gx + 2 * b, gx + 2 * b + 2, e.y + 7 + 2 * gy, e.y + 9 + 2 * gy, pal.ink);
                }
            }
            break;
        }
        }
    }
}

// The boxes of the parts that float over the view, in upright view pixels with exclusive right and
// bottom ends. upright draws them and expected asks which rows they hid, so both must take them
// from here. The tooltip, the caret and the passing bubble are not among them.
std::vector<SyntheticPage::Box> SyntheticPage::overlays(bool bubble) const {
    const int s = design_.scale;
    const int W = design_.width * s, H = design_.height * s;
    const int bodyBottom = H - design_.footer * s;
    // The overlays keep clear of the bar.
    const int bar = design_.scrollBar ? barWidth * s : 0;
    const int right = barAtLeft() ? W : W - bar, left = barAtLeft() ? bar : 0;
    std::vector<Box> out;
    // A square of 32 points, 16 points away from the right limit and from the footer.
    if (design_.cornerButton) out.push_back({right - 48 * s, bodyBottom - 48 * s, right - 16 * s, bodyBottom - 16 * s});
    if (bubble) out.push_back({left, bodyBottom - 16 * s, left + 150 * s, bodyBottom});
    return out;
}

// Draws one view before any turning. The order matters: page, hover, sidebar, bar, floating boxes
// and passing things, then header and footer on top. Translucent fills mix with whatever is
// already there, so moving a step changes the result.
QImage SyntheticPage::upright(int offset, int tick, std::optional<Hover> hover, bool bubble, bool overlays,
                             Passing passing) const {
    const int s = design_.scale;
    const int W = design_.width * s, H = design_.height * s;
    const int headerPx = design_.header * s, footerPx = design_.footer * s;
    // Under a translucent header the page begins at view row 0 and shows through; otherwise it
    // begins below the header.
    const int bodyTop = design_.translucentHeader ? 0 : headerPx, bodyBottom = H - footerPx;
    const Palette pal = palette(design_.dark);
    QImage img(W, H, QImage::Format_RGB32);
    img.setColorSpace(QColorSpace::SRgb);
    uint32_t* bits = reinterpret_cast<uint32_t*>(img.bits());
    // Counted in pixels, since bits is a pointer to 32-bit pixels and a row may be padded.
    const int stride = int(img.bytesPerLine() / 4);
    auto fill = [&](int x0, int x1, int y0, int y1, Rgb c, int alpha256 = 256) {
        // Clamping lets callers pass rectangles that are partly or wholly outside the view; an
        // empty one draws nothing.
        x0 = std::clamp(x0, 0, W), x1 = std::clamp(x1, 0, W), y0 = std::clamp(y0, 0, H), y1 = std::clamp(y1, 0, H);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t& p = bits[int64_t(y) * stride + x];
                p = alpha256 == 256 ? pack(c) : pack(blend(c, unpack(p), alpha256));
            }
    };

    drawPage(bits, stride, 0, W, bodyTop, bodyBottom, int64_t(offset) * s, tick);

    // Drawn before the sidebar and the bar, which paint over it, so the tint is left on the page
    // alone. The range is in points from the top of the body.
    if (hover) fill(0, W, bodyTop + hover->from * s, bodyTop + hover->to * s, {90, 140, 255}, 60);

    // The sidebar and the scroll bar stay where they are while the page moves.
    if (design_.sidebar > 0) {
        const int sw = design_.sidebar * s;
        fill(0, sw, headerPx, bodyBottom, pal.sidebar);
        // Seeded from the design and not from the offset, so the sidebar is identical in every
        // frame and its cells stay static for the stitcher.
        Rand rnd(design_.seed ^ 0x5eed);
        for (int y = design_.header + 14; y + 12 < design_.height - design_.footer; y += 28)
            drawWords(rnd, 8, design_.sidebar - 8, 12, 3, 5, 4, [&](int a, int b, int top, int bottom, bool) {
                fill(a * s, b * s, (y + top) * s, (y + bottom) * s, pal.ink);
            });
    }
    if (design_.scrollBar) {
        // A classic bar flush with the edge: a track, a button with an arrow
        // at each end, and a thumb between them placed by the offset.
        const bool left = barAtLeft();
        const int bw = barWidth * s, bx0 = left ? 0 : W - bw, bx1 = bx0 + bw;
        fill(bx0, bx1, headerPx, bodyBottom, pal.track);
        // A line one point wide on the side of the bar that faces the page.
        fill(left ? bx1 - s : bx0, left ? bx1 : bx0 + s, headerPx, bodyBottom, pal.rule);
        auto button = [&](int y0, bool up) {
            fill(bx0, bx1, y0, y0 + bw, pal.rule);
            fill(bx0 + s, bx1 - s, y0 + s, y0 + bw - s, pal.sidebar);
            // The arrow has four rows, 2, 4, 6 and 8 points wide. Pointing up it widens downwards
            // from row 4 to 7; pointing down, the same rows are laid from 7 back to 4.
            for (int r = 0; r < 4; ++r) {
                const int y = y0 + (up ? 4 + r : 7 - r) * s;
                fill(bx0 + (5 - r) * s, bx0 + (7 + r) * s, y, y + s, pal.ink);
            }
        };
        button(headerPx, true);
        button(bodyBottom - bw, false);
        // The thumb travels between the two buttons and is never shorter than 20 points.
        const int track = bodyBottom - headerPx - 2 * bw, thumb = std::max(20 * s, track / 6);
        // A page of 3000 points in a view of 600 at offset 1200 gives 0.5. The max avoids a
        // division by zero when the page is as long as the view, and the clamp holds the thumb at
        // the end for offsets beyond it.
        const double frac = std::clamp(double(offset) / std::max(1, design_.length - design_.height), 0.0, 1.0);
        const int ty = headerPx + bw + int(frac * (track - thumb));
        // With a track border the thumb keeps clear of the line and the stripe inside it.
        const int inner = design_.trackBorder ? 2 * s : 0;
        // The thumb is inset by 2 points on each side and, with a track border, by 2 more on the
        // side facing the page: its left for a bar at the right, its right for a bar at the left.
        const int tx0 = bx0 + 2 * s + (left ? 0 : inner), tx1 = bx1 - 2 * s - (left ? inner : 0);
        fill(tx0, tx1, ty, ty + thumb, pal.rule);
        fill(tx0 + s, tx1 - s, ty + s, ty + thumb - s, pal.thumb);
        if (design_.trackBorder) {
            // The line along the page side and a flat light stripe inside it, past the buttons too.
            const int edge = left ? bx1 - s : bx0, stripe = left ? bx1 - 3 * s : bx0 + s;
            fill(edge, edge + s, headerPx, bodyBottom, {214, 214, 218});
            fill(stripe, stripe + 2 * s, headerPx, bodyBottom, {250, 250, 251});
        }
    }
    // The parameter hides the method of the same name, which is why the loop below needs this->.
    if (overlays)
        for (const Box& b : this->overlays(bubble)) {
            // A bordered box with a glyph or a line of text-like marks in it.
            fill(b.x0, b.x1, b.y0, b.y1, pal.rule);
            // Height tells the boxes apart: the corner button with its 32 points gets the link
            // colour, the bubble with 16 the header colour.
            fill(b.x0 + s, b.x1 - s, b.y0 + s, b.y1 - s, b.y1 - b.y0 > 30 * s ? pal.link : pal.header);
            // The seed comes from the box's place in the view, so a box that stays put has the
            // same marks in every frame.
            Rand rnd(uint32_t(b.x0 * 31 + b.y0));
            const int textHeight = (b.y1 - b.y0) / s > 20 ? 10 : 7;
            drawWords(rnd, b.x0 / s + 6, b.x1 / s - 6, textHeight, 2, 3, 4, [&](int a, int c, int top, int bottom, bool) {
                const int y = (b.y0 + b.y1) / 2 / s - textHeight / 2;
                fill(a * s, c * s, (y + top) * s, (y + bottom) * s, pal.ink);
            });
        }

    // What passes over the view, over everything in the body.
    {
        const int bar = design_.scrollBar ? barWidth * s : 0;
        const int left = barAtLeft() ? bar : 0;
        if (passing.bubbleAlpha > 0) {
            // Its width follows the address; its text changes from link to link.
            const int a = passing.bubbleAlpha;
            // The width is 100 to 225 points in steps of 25: a bubbleText of 8 leaves 2 and gives
            // 150. The bubble never reaches past the middle of the view.
            const int bx1 = std::min(W / 2, left + int(100 + passing.bubbleText % 6 * 25) * s);
            const int by0 = bodyBottom - 14 * s;
            fill(left, bx1, by0, bodyBottom, pal.rule, a);
            fill(left + s, bx1 - s, by0 + s, bodyBottom - s, pal.header, a);
            // Seeded by bubbleText, so the same link draws the same marks again. They are blended
            // with the bubble's alpha and fade with it.
            Rand rnd(passing.bubbleText * 7919u + 13u);
            drawWords(rnd, left / s + 6, bx1 / s - 6, 8, 2, 4, 3, [&](int x0, int x1, int top, int bottom, bool) {
                fill(x0 * s, x1 * s, by0 + (3 + top) * s, by0 + (3 + bottom) * s, pal.ink, a);
            });
        }
        if (passing.tooltip) {
            // Centred in the width the bar leaves free, with its top at the middle of the body. It
            // keeps its place in the view while the page scrolls beneath it.
            const int cx = (left + W - (barAtLeft() ? 0 : bar)) / 2, cy = (bodyTop + bodyBottom) / 2;
            fill(cx - 90 * s, cx + 90 * s, cy, cy + 22 * s, {120, 120, 100});
            fill(cx - 89 * s, cx + 89 * s, cy + s, cy + 21 * s, {255, 255, 225});
            Rand rnd(0x7007u);
            drawWords(rnd, cx / s - 84, cx / s + 84, 10, 2, 4, 3, [&](int x0, int x1, int top, int bottom, bool) {
                fill(x0 * s, x1 * s, cy + (6 + top) * s, cy + (6 + bottom) * s, pal.ink);
            });
        }
        if (passing.caret) {
            // In a field of the page, so it scrolls with the page.
            constexpr int caretAt = 700, caretHeight = 14;
            // At offset 650 and scale 2 the caret is 100 pixels below the body's top. Cutting it
            // to the body leaves an empty range when it has scrolled out, so nothing is drawn.
            const int cy = bodyTop + (caretAt - offset) * s, cx = design_.width / 2 * s;
            fill(cx, cx + s, std::max(cy, bodyTop), std::min(cy + caretHeight * s, bodyBottom), pal.ink);
        }
    }

    // Fixed bands carry a fine texture, as a toolbar with a picture in it
    // would: they match only themselves, never themselves moved by a few rows.
    auto texture = [&](int y0, int y1, Rgb base, uint32_t salt) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                // The pattern changes every point downwards and every 3 points across. It depends
                // on view coordinates and the salt only, so a band looks the same in every frame.
                const uint32_t h = (uint32_t(y / s) * 73856093u) ^ (uint32_t(x / (3 * s)) * 19349663u) ^ salt;
                // The top four bits of the product give 0 to 15, so d runs from −32 to 28 in steps
                // of 4.
                const int d = 4 * (int((h * 2654435761u) >> 28) - 8);
                bits[int64_t(y) * stride + x] = pack({std::clamp(base.r + d, 0, 255), std::clamp(base.g + d, 0, 255),
                                                      std::clamp(base.b + d, 0, 255)});
            }
    };
    if (headerPx > 0) {
        const bool glass = design_.translucentHeader;
        // Blended at 80 of 256 over page pixels drawn earlier, so the header's rows change as the
        // page scrolls, unlike the opaque textured one.
        if (glass) fill(0, W, 0, headerPx, pal.header, 80);
        else texture(0, headerPx, pal.header, design_.seed);
        Rand rnd(design_.seed ^ 0xbead);
        drawWords(rnd, 16, std::min(design_.width - 80, 200), 16, 5, 8, 6, [&](int a, int b, int top, int bottom, bool) {
            fill(a * s, b * s, (design_.header / 2 - 8 + top) * s, (design_.header / 2 - 8 + bottom) * s, pal.headerInk,
                 glass ? 90 : 256);
        });
        for (int i = 0; i < 3 && !glass; ++i)
            fill((design_.width - 28 - 24 * i) * s, (design_.width - 12 - 24 * i) * s, (design_.header / 2 - 8) * s,
                 (design_.header / 2 + 8) * s, pal.headerInk);
        if (!glass) fill(0, W, headerPx - s, headerPx, pal.rule);
    }
    if (footerPx > 0) {
        // Another salt than the header's, so that the two bands do not share a pattern.
        texture(bodyBottom, H, pal.footer, design_.seed * 7 + 1);
        fill(0, W, bodyBottom, bodyBottom + s, pal.rule);
        for (int i = 0; i < 4; ++i)
            fill((20 + 110 * i) * s, (80 + 110 * i) * s, bodyBottom + (design_.footer / 2 - 6) * s,
                 bodyBottom + (design_.footer / 2 + 6) * s, pal.thumb);
    }
    return img;
}

// The picture a capture would give: upright with the floating boxes drawn, turned if the page
// scrolls sideways.
QImage SyntheticPage::frame(int offset, int tick, std::optional<Hover> hover, bool bubble, Passing passing) const {
    QImage view = upright(offset, tick, hover, bubble, true, passing);
    // A sideways page is the upright view turned counter-clockwise: its
    // header lies at the left edge, its footer at the right, its bar at the bottom.
    return design_.sideways ? platform::image::rotate90(view, false) : view;
}

// For frames that showed no bubble.
QImage SyntheticPage::expected(const std::vector<int>& offsets) const {
    std::vector<Shown> frames;
    for (int o : offsets) frames.push_back({o, false});
    return expected(frames);
}

// Works out the correct stitch from the known offsets, without any matching. Clean strips of the
// page are laid end to end first; then the parts of floating boxes that no other joined frame
// could uncover are put back. Each shift must fit within the body's height, or its strip would
// reach into the header.
QImage SyntheticPage::expected(const std::vector<Shown>& frames) const {
    if (frames.empty()) return {};
    const int s = design_.scale;
    const int W = design_.width * s, H = design_.height * s, bodyBottom = H - design_.footer * s;
    const int bodyTop = design_.translucentHeader ? 0 : design_.header * s;
    struct Joined {
        int offset;
        int shift;   // pixels
        int64_t at;  // picture row of the view's row 0
        int tick;
        bool bubble;
    };
    std::vector<Joined> joined{{frames.front().offset, 0, 0, 0, frames.front().bubble}};
    int furthest = frames.front().offset;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].offset > furthest) {
            // Only a frame further on than all before it joins, as in Stitcher::add. At scale 1,
            // offsets 0, 120, 90 and 200 join three frames, with shifts of 120 and 80 and rows 0
            // at 0, 120 and 200. A frame's index serves as its tick, so an animated band is drawn
            // as it stood in that frame.
            const int shift = (frames[i].offset - furthest) * s;
            joined.push_back({frames[i].offset, shift, joined.back().at + shift, int(i), frames[i].bubble});
            furthest = frames[i].offset;
        }
    // The first frame's full height, with header and footer, plus each shift; the copies below
    // fill exactly this many rows.
    int64_t total = H;
    for (const auto& j : joined) total += j.shift;
    QImage out(W, int(total), QImage::Format_RGB32);
    out.setColorSpace(QColorSpace::SRgb);
    const qsizetype line = out.bytesPerLine();

    // The page itself: every frame drawn without its floating parts.
    int y = 0;
    auto copy = [&](const QImage& from, int r0, int r1) {
        // y runs on across calls, so the pieces must be copied from top to bottom. Whole lines can
        // be copied because both images have the same width and format.
        for (int r = r0; r < r1; ++r, ++y) std::memcpy(out.scanLine(y), from.constScanLine(r), size_t(line));
    };
    auto clean = [&](const Joined& j) { return upright(j.offset, j.tick, std::nullopt, false, false); };
    copy(clean(joined.front()), 0, bodyBottom);
    for (size_t i = 1; i < joined.size(); ++i) copy(clean(joined[i]), bodyBottom - joined[i].shift, bodyBottom);
    copy(clean(joined.back()), bodyBottom, H);

    // What no joined frame showed uncovered stays as it was on screen.
    for (size_t k = 0; k < joined.size(); ++k) {
        // The rows this frame gave the picture, matching the copies above; below the first frame's
        // body top, so that its header is left alone.
        const int from = k == 0 ? bodyTop : bodyBottom - joined[k].shift;
        QImage shown;
        for (const Box& b : overlays(joined[k].bubble))
            for (int r = std::max(from, b.y0); r < std::min(bodyBottom, b.y1); ++r) {
                const int64_t row = joined[k].at + r;
                bool seen = false;
                // Take a view of 600 rows without a footer, a corner button at rows 552 to 583 and
                // a second frame 120 further on. Picture row 552 is row 432 of the second frame
                // and uncovered, so the clean page stays. The second frame's own button begins at
                // picture row 672, beyond the first frame, so it remains in the picture.
                for (size_t j = 0; j < joined.size() && !seen; ++j) {
                    const int64_t rj = row - joined[j].at;
                    if (j == k || rj < bodyTop || rj >= bodyBottom) continue;
                    // Assumed shown until one of that frame's own boxes overlaps the row and the
                    // columns; a later frame may still show it.
                    seen = true;
                    for (const Box& o : overlays(joined[j].bubble))
                        if (rj >= o.y0 && rj < o.y1 && o.x0 < b.x1 && b.x0 < o.x1) seen = false;
                }
                if (seen) continue;
                // Drawn only when first needed and then reused for all rows of this frame.
                if (shown.isNull()) shown = upright(joined[k].offset, joined[k].tick, std::nullopt, joined[k].bubble);
                std::memcpy(out.scanLine(int(row)) + 4 * b.x0, shown.constScanLine(r) + 4 * b.x0, size_t(b.x1 - b.x0) * 4);
            }
    }

    // The page's content leaves the scroll bar out.
    if (design_.scrollBar) out = out.copy(barAtLeft() ? barWidth * s : 0, 0, W - barWidth * s, out.height());
    // Turned last, since all rows and columns above are those of the upright view.
    return design_.sideways ? platform::image::rotate90(out, false) : out;
}

}  // namespace scroll
