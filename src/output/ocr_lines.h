#pragma once
// From the recogniser's symbols to output lines: which symbols form one line,
// where a line is two (a column gap in the picture) and where its spaces go
// (the blank gap between neighbouring symbols against the line's character
// width; on a monospace row, the empty cells of its fixed pitch). The recogniser's own word and line breaks are not trusted: for
// Japanese text its word boxes start too far right, and it drops or adds
// spaces around digits and brackets.
#include <QRect>
#include <QString>
#include <vector>

#include "output/ocr.h"

namespace OCR {

class Ink;

// One recognised character (rarely a few), its box in the picture's pixels.
struct Symbol {
    QRect box;
    QString text;
    bool startsWord = false;  // the recogniser put a word break before it
};

// The symbols of one line as the recogniser found it, in its reading order.
using EngineLine = std::vector<Symbol>;

// What goes between two neighbouring symbols of a line.
enum class Break { None, Space, Column };

// `gap` is the blank width between them in pixels, `em` the line's character
// width (the advance of a CJK character, the font's size). Only a gap too
// close to call leaves the choice to the recogniser's `wordBreak`.
Break breakBetween(const QString& left, const QString& right, double gap, double em, bool wordBreak);

// A column gap is at least this many character widths of blank picture.
constexpr double columnGap = 2.5;

// The line's character width estimated from the ink heights of its symbols
// (a CJK character, a capital and a lower-case letter each fill a known part
// of the font's size), falling back to the line's own height.
double characterWidth(const Ink& ink, const std::vector<Symbol>& symbols);

// The recogniser's lines in one band, turned into observations: lines on
// the same row joined, split again at column gaps, spaces decided from the
// picture. Boxes normalised to `picture` (y up).
std::vector<Observation> assemble(const Ink& ink, std::vector<EngineLine> lines, const QSize& picture);

}  // namespace OCR
