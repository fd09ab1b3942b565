#pragma once
// Text in a picture as plain text, Japanese and English: one output line per
// recognised text line, top to bottom and left to right within a line.
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace OCR {

// One recognised line. `box` is normalised to the picture (0…1, origin at
// the bottom-left corner, y up, so box.y() is its lower edge); `text` is
// the best candidate, none without one.
struct Observation {
    QRectF box;
    std::optional<QString> text;
};

// Whether `a` is read before `b`: on the same line (centres closer than half
// the smaller height) by left edge, otherwise the higher one first.
bool before(const QRectF& a, const QRectF& b);

// Stable sort by `before`, then the best strings joined by "\n".
QString join(std::vector<Observation> observations);

// Blocking; any thread. The empty string when nothing was recognised or the
// recogniser failed.
QString read(const QImage& picture);

// Screen text is smaller than the recogniser reads best: `read` first
// measures the picture's lines and enlarges it to suit. `readAt` enlarges
// it `scale` times instead (1: as it is), for comparison.
QString readAt(const QImage& picture, double scale);

// Loads the models ahead of the first request (run once at launch, off the main thread).
void warmUp();

// Drops spaces the recogniser puts between two CJK characters; Latin word
// spacing is kept.
QString tidySpacing(const QString& line);

}  // namespace OCR
