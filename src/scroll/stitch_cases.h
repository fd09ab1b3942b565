#pragma once
// The stitching cases run by the self-check and the tests: a synthetic page,
// the scroll offsets of its frames, and what each frame must come to.
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "scroll/scroll_axis.h"
#include "scroll/step_result.h"
#include "scroll/synthetic_page.h"

namespace scroll {

struct StitchCase {
    enum class Engine {
        stitcher,   // one Stitcher on the frames as captured
        undecided,  // an AutoStitcher left to find the axis
        forced,     // an AutoStitcher told the page's axis first
    };
    std::string name;
    PageDesign page;
    std::vector<int> offsets;  // points
    // One result per offset; empty when only true shifts are required
    // (every added and back must equal the page's real movement).
    std::vector<StepResult> results;
    Engine engine = Engine::stitcher;
    int64_t maxPixels = 160'000'000;
    std::vector<int> hovered;  // frames drawn with a hover highlight
    std::vector<int> bubbled;  // frames drawn with a link's address bubble
    std::vector<Passing> passing;  // what passes over each frame, by frame; none past its end
    std::optional<ScrollAxis> axis;
    bool comparePicture = true;  // composed equal to the expected picture, pixel for pixel
    std::optional<int> top, bottom;  // fixed bands the stitcher must find, in points
};

struct CaseOutcome {
    std::vector<StepResult> results;
    std::optional<QImage> composed;
    QImage expected;  // the page as a correct stitch gives it
    std::optional<ScrollAxis> axis;
    bool passed = false;
    std::string expectedText, actualText;  // for the report
};

const std::vector<StitchCase>& stitchCases();
CaseOutcome runCase(const StitchCase& c);

// Same size and the same pixels, whatever the formats.
bool samePixels(const QImage& a, const QImage& b);

}  // namespace scroll
