/*
 * Feeds OCR::join with hand-made observations, so no picture is recognised, and compares the text
 * it returns. The cases fix how boxes are grouped into lines by the distance of their centres, how
 * cells within a line follow their left edges, and that cells and lines alike end up separated by
 * a newline.
 */
#include <gtest/gtest.h>

#include "output/ocr.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using OCR::Observation;

// Boxes in normalised, y-up coordinates: (x, lower edge, width, height).
Observation obs(double x, double y, double w, double h, const char* text) { return {QRectF(x, y, w, h), QString(text)}; }

TEST(OcrOrderingTest, ReadsTopToBottomThenLeftToRight) {
    struct Case {
        const char* name;
        std::vector<Observation> found;  // in the recogniser's order
        QString text;
    };
    // The boundary cases use binary fractions, so rounding cannot tip them: centres 0.625 and
    // 0.6875 differ by 0.0625, while 0.625 and 0.75 differ by exactly 0.125, where a new line
    // begins.
    const Case cases[] = {
        {"higher line first", {obs(0.1, 0.2, 0.5, 0.1, "lower"), obs(0.1, 0.6, 0.5, 0.1, "upper")}, "upper\nlower"},
        {"same line by left edge", {obs(0.6, 0.5, 0.3, 0.1, "right"), obs(0.1, 0.5, 0.3, 0.1, "left")}, "left\nright"},
        // centres 1/16 apart, half the smaller height 1/8: one line
        {"within half the smaller height",
         {obs(0.5, 0.5, 0.2, 0.25, "right"), obs(0.1, 0.4375, 0.2, 0.5, "left")}, "left\nright"},
        // centres exactly 1/8 apart: two lines, the higher one first although it is right
        {"exactly half the smaller height",
         {obs(0.1, 0.5, 0.2, 0.25, "left"), obs(0.5, 0.625, 0.2, 0.25, "right")}, "right\nleft"},
        {"ties keep the recogniser's order",
         {obs(0.1, 0.5, 0.2, 0.1, "first"), obs(0.1, 0.5, 0.2, 0.1, "second")}, "first\nsecond"},
        {"table of two rows and two cells",
         {obs(0.6, 0.2, 0.3, 0.1, "d"), obs(0.6, 0.7, 0.3, 0.1, "b"), obs(0.1, 0.2, 0.3, 0.1, "c"), obs(0.1, 0.7, 0.3, 0.1, "a")},
         "a\nb\nc\nd"},
        {"nothing found", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OCR::join(c.found), c.text) << c.name;
}

TEST(OcrOrderingTest, LinesWithoutCandidateContributeNothing) {
    // The middle box has a place but no text; it must not leave an empty line between its
    // neighbours.
    std::vector<Observation> found = {obs(0.1, 0.8, 0.5, 0.1, "top"), {QRectF(0.1, 0.5, 0.5, 0.1), std::nullopt},
                                      obs(0.1, 0.2, 0.5, 0.1, "bottom")};
    EXPECT_EQ(OCR::join(found), "top\nbottom");
    EXPECT_EQ(OCR::join({{QRectF(0, 0, 1, 1), std::nullopt}}), "");
}

}  // namespace
