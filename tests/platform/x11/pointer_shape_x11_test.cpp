// Telling the link hand from other pointers by the cursor's name or, where
// the toolkit named none (Chromium draws its own), by its picture. The
// pictures are the browser's own arrow, hand and text beam as XFixes gave
// them on the test display, with their hot spots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/pointer_shape_x11.h"

using platform::PointerShape;
using platform::x11::shapeByImage;
using platform::x11::shapeByName;

namespace {

// '.' clear, '#' black, 'o' white, with a soft shadow 's' where given.
using Rows = std::vector<std::string>;

// The width comes from the first row, so each row must be at least that long, or the loop reads
// past its end.
QImage drawn(const Rows& rows) {
    QImage img(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const char c = rows[y][x];
            // Written as premultiplied pixels as they stand: black and clear have zero colour
            // channels and white is opaque. The shadow is black at alpha 64 of 255.
            img.setPixel(x, y, c == '#' ? 0xff000000u : c == 'o' ? 0xffffffffu : c == 's' ? 0x40000000u : 0u);
        }
    return img;
}

// The left edge stays in column 2 while the slope widens to column 16 by row 13. The hot spot (4,
// 4) used below lies just inside the tip.
const Rows arrow = {
    "........................", "........................", "..#o##..................", "..#oo##.................",
    "..#ooo##................", "..#oooo##...............", "..#ooooo##..............", "..#oooooo##.............",
    "..#ooooooo##............", "..#o#oooooo##...........", "..#o#ooooooo##..........", "..#o##ooooooo##.........",
    "..#o##oooooooo##........", "..#o##ooooooooo##.......", "..#o###ooooooooo#.......", "..#o##ooooo######.......",
    "..#o#ooooooo#####.......", "..#ooooooooo##..........", "..#ooo#oooooo#..........", "..#oo###ooooo##.........",
    "..#o####ooooo##.........", "..####..#ooo##..........", "..###...######..........", "........................",
};
// Narrow above and wide below: the finger fills columns 4 to 11 in row 4, the palm columns 2 to 19
// in row 10. The hot spot (8, 5) lies in the finger, three rows below its top.
const Rows hand = {
    "........................", "........................", "......#oo##.............", ".....#oooo##............",
    "....##oooo##............", "....##oooo###...........", "....##oooo###...........", "....##ooooooo###........",
    "....##ooooooooooo#......", "....##oooooooooooo##....", "..#oooooooooooooooo#....", "..#oo#o#oo##o#oo#oo#....",
    "..#oo#o#####o#o##oo#....", "..#oo#o#oooooooo#oo#....", "..#oo#o#oooooooo#oo#....", "..#oo###oooooooo#oo#....",
    "..#oo############oo#....", "..#oo########ooooo##....", "..#ooooooooooooooo##....", "..##################....",
    "...################.....", "........................", "........................", "........................",
};
// The stem keeps to columns 8 to 13 between wider ends, and the hot spot (11, 12) sits about
// halfway down it.
const Rows beam = {
    "........................", "........................", "........................", ".......oooooooo.........",
    ".......ooooo#oo.........", ".......ooo#oooo.........", ".......##o#o###.........", ".......##o#o###.........",
    "........#o#o##..........", "........#o#o##..........", "........#o#o##..........", "........#o#o##..........",
    "........#o#o##..........", "........#o#o##..........", "........#o#o##..........", "........#o#o##..........",
    "........#o#o##..........", "........#o#o##..........", ".......ooo#oooo.........", ".......oo#oo#oo.........",
    ".......oooooooo.........", ".......########.........", ".......########.........", "........................",
};

// The hand with a theme's soft shadow to its lower right: the shadow is no part of the drawing.
Rows shadowed(const Rows& rows) {
    // Cells are tested in `rows` and written to `out`, so a shadow casts no shadow of its own.
    Rows out = rows;
    // Starts at 2 because each cell looks two up and two left, and a size_t index would wrap below
    // zero. In the hand, (12, 4) is clear and (10, 2) is drawn, so (12, 4) becomes shadow.
    for (size_t y = 2; y < rows.size(); ++y)
        for (size_t x = 2; x < rows[y].size(); ++x)
            if (rows[y][x] == '.' && rows[y - 2][x - 2] != '.') out[y][x] = 's';
    return out;
}

}  // namespace

// The shadowed cases keep the hot spot and answer of their plain ones, so a shadow that swayed the
// result would fail here.
TEST(PointerShape, TheHandIsToldFromTheArrowAndTheTextBeamByItsPicture) {
    struct Case {
        const char* name;
        Rows rows;
        QPoint hotspot;
        PointerShape want;
    } cases[] = {
        {"arrow", arrow, {4, 4}, PointerShape::other},
        {"hand", hand, {8, 5}, PointerShape::hand},
        {"text beam", beam, {11, 12}, PointerShape::other},
        {"hand with a soft shadow", shadowed(hand), {8, 5}, PointerShape::hand},
        {"arrow with a soft shadow", shadowed(arrow), {4, 4}, PointerShape::other},
    };
    for (const auto& c : cases) EXPECT_EQ(shapeByImage(drawn(c.rows), c.hotspot), c.want) << c.name;
    EXPECT_EQ(shapeByImage(QImage(), {}), PointerShape::other) << "a hidden pointer";
    // A new QImage has undefined pixels, hence the fill. Size and hot spot are the hand's, which
    // leaves the lack of visible pixels to decide.
    QImage clear(24, 24, QImage::Format_ARGB32_Premultiplied);
    clear.fill(0);
    EXPECT_EQ(shapeByImage(clear, {8, 5}), PointerShape::other) << "a pointer made invisible";
}

// An empty name gives nullopt, which leaves the question open, while a name such as left_ptr is a
// definite answer that it is no hand.
TEST(PointerShape, ANamedCursorIsToldByItsName) {
    struct Case {
        const char* name;
        std::optional<PointerShape> want;
    } cases[] = {
        {"hand2", PointerShape::hand},
        {"pointer", PointerShape::hand},
        {"pointing_hand", PointerShape::hand},
        {"9d800788f1b08800ae810202380a0822", PointerShape::hand},
        {"left_ptr", PointerShape::other},
        {"default", PointerShape::other},
        {"xterm", PointerShape::other},
        {"text", PointerShape::other},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shapeByName(c.name), c.want) << c.name;
}
