#pragma once
// Text in a picture as plain text, Japanese and English: one output line per
// recognised text line, top to bottom and left to right within a line, with
// spaces where the picture shows them.
#include <QImage>
#include <QRectF>
#include <QString>
#include <chrono>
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
// recogniser failed. A large picture is cut into bands at blank rows and the
// bands are read on several engines at once; the result does not depend on
// how many.
QString read(const QImage& picture);

// For comparisons and tests: `read` with its choices made by hand.
struct Tuning {
    int scale = 0;     // whole enlargement; 0: chosen from the text's height
    int engines = 0;   // engines at once; 0: one per core, at most eight
    int bandRows = 0;  // shortest band in rows; 0: the usual 160
};
QString read(const QImage& picture, const Tuning& tuning);

// The recogniser and its models are loaded on the first request and freed
// again once they have waited unused for the idle limit (a minute unless
// set); the next request loads them anew.

// Loads the models ahead of a request (off the main thread: it blocks).
void warmUp();
// Frees the models not in use now.
void release();
// How many engines (each with its models) are loaded now.
int loadedEngines();
void setIdleRelease(std::chrono::milliseconds limit);
// Why the recogniser cannot be loaded; empty when it can (loads it).
QString unavailable();

}  // namespace OCR
