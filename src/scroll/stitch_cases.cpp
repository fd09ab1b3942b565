/*
 * Builds a table of scrolling runs over synthetic pages and plays each through a stitcher,
 * comparing what came out with what the page design says should come out. A case gives a page, the
 * offset of each frame and the result expected for each; runCase draws the frames in order, feeds
 * them to one engine, then composes the picture and sets it against the page's own. Offsets are in
 * page units and results in pixels, so the page's scale comes between them. The outcome carries
 * expected and actual text beside the verdict, so a failure can be read without a debugger.
 */
#include "scroll/stitch_cases.h"

#include <algorithm>
#include <cstring>

#include "scroll/auto_stitcher.h"
#include "scroll/stitcher.h"

// Cases name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace scroll {

namespace {

using R = StepResult;

std::vector<R> addedAll(int n, size_t count) { return std::vector<R>(count, R::added(n)); }

// The first frame of a run has nothing to be joined to, so a case lists only what follows it. With
// it the list has one entry for each offset, which the comparison in runCase needs.
std::vector<R> firstThen(std::vector<R> rest) {
    rest.insert(rest.begin(), R::first());
    return rest;
}

// Every frame joined at the page's real movement, as no frame goes back.
std::vector<R> joinedAll(const std::vector<int>& offsets, int scale) {
    // Takes each difference between neighbours: 0, 130, 260 at scale 2 gives first, added 260,
    // added 260. It fits only runs whose offsets rise at every step, since an equal one would give
    // added 0 where still is meant.
    std::vector<R> out{R::first()};
    for (size_t i = 1; i < offsets.size(); ++i) out.push_back(R::added((offsets[i] - offsets[i - 1]) * scale));
    return out;
}

// The count includes the frame at offset 0, so 21 frames of 3 go from 0 to 60 and have 20 joins;
// that is why addedAll is given one less.
std::vector<int> evenSteps(int step, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(i * step);
    return v;
}

// Designs are copied from one another and then changed, so a new one inherits all that was set on
// its source up to that point. Each case takes its own copy of the design, the offsets and the
// results, so later changes do not reach it.
std::vector<StitchCase> makeCases() {
    // Steps of very different length, from a single row (120 to 121) to 320, with one repeated
    // offset (410) that has to give still.
    const std::vector<int> mixed{0, 37, 120, 121, 260, 410, 410, 655, 900, 1180, 1500, 1820};
    const auto mixedResults = firstThen({R::added(37), R::added(83), R::added(1), R::added(139), R::added(150),
                                         R::still(), R::added(245), R::added(245), R::added(280), R::added(320),
                                         R::added(320)});
    const std::vector<int> sidebarRun{0, 70, 200, 390, 600, 820};
    const auto sidebarResults = firstThen({R::added(70), R::added(130), R::added(190), R::added(210), R::added(220)});
    // Used at scale 2 only: the step from 45 to 200 is 155 units and has to be reported as 310
    // pixels.
    const std::vector<int> retina{0, 45, 200, 420, 700};
    const auto retinaResults = firstThen({R::added(90), R::added(310), R::added(440), R::added(560)});

    PageDesign plain;
    PageDesign noBands = plain;
    noBands.header = noBands.footer = 0;
    using E = StitchCase::Engine;
    std::vector<StitchCase> cases;
    auto add = [&](StitchCase c) { cases.push_back(std::move(c)); };

    // Where top and bottom are given, the stitcher's own bands are checked as well; left out, they
    // are not looked at.
    add({.name = "header_footer", .page = plain, .offsets = mixed, .results = mixedResults, .top = 56, .bottom = 40});
    // Going back is counted from the furthest joined frame, not from the frame before. After the
    // join at 200, offset 120 is back 80 and offset 80 is back 120, and the return to 200 is
    // still. The next join, at 330, adds 130 from there.
    add({.name = "back_and_forth", .page = plain, .offsets = {0, 200, 120, 80, 200, 330, 330, 330, 520, 700},
         .results = firstThen({R::added(200), R::back(80), R::back(120), R::still(), R::added(130), R::still(),
                               R::still(), R::added(190), R::added(180)})});
    // The last frame is only 150 on from the one before, but that one was lost. Measured from the
    // last joined frame, at 300, it is 1050 away and so has to be lost too.
    add({.name = "jump_beyond_reach", .page = plain, .offsets = {0, 150, 300, 1200, 1350},
         .results = firstThen({R::added(150), R::added(150), R::lost(), R::lost()})});
    // A top of 0 is a value to be checked, that no header band was found, and not the same as
    // leaving it out.
    add({.name = "no_bands", .page = noBands, .offsets = {0, 90, 250, 251, 500, 760, 1010},
         .results = firstThen({R::added(90), R::added(160), R::added(1), R::added(249), R::added(260), R::added(250)}),
         .top = 0});
    PageDesign margin = noBands;
    margin.topMargin = 240;
    add({.name = "white_top_margin", .page = margin, .offsets = {0, 300, 700, 1100, 1500, 1800},
         .results = firstThen({R::added(300), R::added(400), R::added(400), R::added(400), R::added(300)}),
         .top = 0});
    add({.name = "three_rows_a_frame", .page = plain, .offsets = evenSteps(3, 21),
         .results = firstThen(addedAll(3, 20))});
    PageDesign dark = plain;
    dark.dark = true;
    add({.name = "dark_theme", .page = dark, .offsets = {0, 50, 180, 400, 640},
         .results = firstThen({R::added(50), R::added(130), R::added(220), R::added(240)})});
    PageDesign twice = plain;
    twice.scale = 2;
    add({.name = "two_pixels_a_point", .page = twice, .offsets = retina, .results = retinaResults, .top = 56,
         .bottom = 40});
    // Frames 1 and 2 have a hover but the offset of frame 0. They have to come out as still,
    // neither lost nor joined, and the movement afterwards is counted from 0.
    add({.name = "hover_highlight", .page = plain, .offsets = {0, 0, 0, 60, 200, 380},
         .results = firstThen({R::still(), R::still(), R::added(60), R::added(140), R::added(180)}), .hovered = {1, 2},
         .top = 56, .bottom = 40});
    PageDesign bar = plain;
    bar.scrollBar = true;
    add({.name = "scroll_bar", .page = bar, .offsets = sidebarRun, .results = sidebarResults});
    PageDesign side = plain;
    side.sidebar = 60;
    add({.name = "left_sidebar", .page = side, .offsets = sidebarRun, .results = sidebarResults});
    PageDesign table = plain;
    table.content = PageDesign::Content::digitTable;
    add({.name = "digit_table", .page = table, .offsets = sidebarRun, .results = sidebarResults});
    PageDesign repeated = plain;
    repeated.content = PageDesign::Content::repeatedRow;
    // The page moves by 20, 25 and 25, yet each frame after the first has to be lost: the case
    // asks that no shift be guessed. The picture is not compared.
    add({.name = "repeated_row", .page = repeated, .offsets = {0, 20, 45, 70},
         .results = firstThen({R::lost(), R::lost(), R::lost()}), .comparePicture = false});
    PageDesign blank = plain;
    blank.content = PageDesign::Content::nearlyBlank;
    add({.name = "nearly_blank", .page = blank, .offsets = {0, 60, 150, 240, 330, 420},
         .results = firstThen({R::added(60), R::added(90), R::added(90), R::added(90), R::added(90)})});
    // Once the limit is met the result stays full for later frames. Full frames are not among the
    // joinable ones, so the expected picture ends with the frame at 200.
    add({.name = "length_limit", .page = plain, .offsets = {0, 200, 400, 600},
         .results = firstThen({R::added(200), R::full(), R::full()}), .maxPixels = 432'000});
    PageDesign glass = plain;
    glass.translucentHeader = true;
    add({.name = "translucent_header", .page = glass, .offsets = {0, 70, 200, 330, 460, 590, 720},
         .results = firstThen({R::added(70), R::added(130), R::added(130), R::added(130), R::added(130),
                               R::added(130)})});
    PageDesign video = plain;
    video.animatedBand = true;
    // Without results, any frame may be lost, but a shift that is reported has to be the true one.
    // No picture can be fixed beforehand, so none is compared.
    add({.name = "playing_video", .page = video, .offsets = {0, 60, 150, 260, 380, 500, 620, 740, 860},
         .comparePicture = false});
    PageDesign tableVideo = table;
    tableVideo.animatedBand = true;
    add({.name = "playing_video_in_table", .page = tableVideo, .offsets = {0, 60, 150, 260, 380, 500, 620, 740, 860},
         .comparePicture = false});

    // The same run as header_footer, but the engine is told no direction and has to arrive at
    // vertical by itself with the same results, the first steps included.
    add({.name = "undecided_vertical", .page = plain, .offsets = mixed, .results = mixedResults,
         .engine = E::undecided, .axis = ScrollAxis::vertical});
    add({.name = "undecided_back_and_forth", .page = plain, .offsets = {0, 200, 120, 80, 200, 330, 330, 330, 520, 700},
         .results = firstThen({R::added(200), R::back(80), R::back(120), R::still(), R::added(130), R::still(),
                               R::still(), R::added(190), R::added(180)}),
         .engine = E::undecided, .axis = ScrollAxis::vertical});
    // Two still frames come before any movement, so the direction has to stay open through them;
    // the first 10 rows must then be reported in full.
    add({.name = "undecided_still_start", .page = plain, .offsets = {0, 0, 0, 10, 20, 30, 40},
         .results = firstThen({R::still(), R::still(), R::added(10), R::added(10), R::added(10), R::added(10)}),
         .engine = E::undecided, .axis = ScrollAxis::vertical});
    PageDesign sideways = plain;
    sideways.sideways = true;
    sideways.scrollBar = true;
    // The offsets and results are those of the vertical runs; only the design turns them sideways,
    // so the counts are columns of the view here.
    add({.name = "undecided_sideways", .page = sideways, .offsets = mixed, .results = mixedResults,
         .engine = E::undecided, .axis = ScrollAxis::horizontal});
    add({.name = "undecided_sideways_by_five", .page = sideways, .offsets = evenSteps(5, 16),
         .results = firstThen(addedAll(5, 15)), .engine = E::undecided, .axis = ScrollAxis::horizontal});
    PageDesign sidewaysTwice = sideways;
    sidewaysTwice.scale = 2;
    // The forced engine is given its direction before the first frame, and the axis expected here
    // checks that it is kept.
    add({.name = "sideways_two_pixels_a_point", .page = sidewaysTwice, .offsets = retina, .results = retinaResults,
         .engine = E::forced, .axis = ScrollAxis::horizontal});

    // Scroll bars and floating parts are left out of the joined picture: it
    // equals the page, except where no joined frame showed what a part
    // covered. A wider view, since a bubble over a narrow one hides the shift.
    const std::vector<int> longRun{0, 70, 200, 390, 600, 820, 1000, 1150};
    const auto longResults = firstThen({R::added(70), R::added(130), R::added(190), R::added(210), R::added(220),
                                        R::added(180), R::added(150)});
    // The same run at scale 2, each count doubled: 70 becomes 140 and 220 becomes 440.
    const auto longResultsTwice = firstThen({R::added(140), R::added(260), R::added(380), R::added(420),
                                             R::added(440), R::added(360), R::added(300)});
    PageDesign wide = plain;
    wide.width = 800;
    PageDesign button = wide;
    button.cornerButton = true;
    add({.name = "corner_button", .page = button, .offsets = longRun, .results = longResults});
    // With steps of 12 a place stays in view over many frames, so a part fixed to the view covers
    // a different piece of the page in each.
    add({.name = "corner_button_small_steps", .page = button, .offsets = evenSteps(12, 16),
         .results = firstThen(addedAll(12, 15))});
    // The numbers in bubbled are frame indexes, not offsets: the bubble is there at offsets 200,
    // 390 and 600. runCase also hands them to the expected picture, which has to know what was
    // covered.
    add({.name = "address_bubble", .page = wide, .offsets = longRun, .results = longResults, .bubbled = {2, 3, 4}});
    PageDesign buttonTwice = button;
    buttonTwice.scale = 2;
    add({.name = "corner_button_two_pixels", .page = buttonTwice, .offsets = longRun, .results = longResultsTwice});
    PageDesign barButton = button;
    barButton.scrollBar = true;
    add({.name = "bar_and_button", .page = barButton, .offsets = longRun, .results = longResults});
    PageDesign barButtonSideways = barButton;
    barButtonSideways.sideways = true;
    add({.name = "sideways_bar_and_button", .page = barButtonSideways, .offsets = longRun, .results = longResults,
         .engine = E::forced, .axis = ScrollAxis::horizontal});
    PageDesign barTwice = wide;
    barTwice.scrollBar = true;
    barTwice.scale = 2;
    add({.name = "bar_and_bubble_two_pixels", .page = barTwice, .offsets = longRun, .results = longResultsTwice,
         .bubbled = {1, 2, 3}});
    PageDesign barSidewaysTwice = barTwice;
    barSidewaysTwice.sideways = true;
    add({.name = "sideways_bar_and_bubble_two_pixels", .page = barSidewaysTwice, .offsets = longRun,
         .results = longResultsTwice, .engine = E::undecided, .bubbled = {4, 5, 6}, .axis = ScrollAxis::horizontal});
    PageDesign leftBar = barButton;
    leftBar.barOnOtherSide = true;
    add({.name = "bar_at_the_left_and_button", .page = leftBar, .offsets = longRun, .results = longResults});
    PageDesign everything = barButton;
    everything.dark = true;
    // Puts the dark theme, the bar, the button and the bubble together, with the bubble staying
    // for four frames in a row while the page moves 30 a frame.
    add({.name = "dark_bar_button_bubble", .page = everything, .offsets = evenSteps(30, 20),
         .results = firstThen(addedAll(30, 19)), .bubbled = {5, 6, 7, 8}});

    // What passes over the view never shows the same pixels twice, and the
    // views of a place that agree outvote it; a scroll bar goes with its
    // track's borders. The picture equals the page's content.
    const std::vector<int> autoRun{0, 130, 260, 400, 540, 680, 820, 960, 1100, 1240};
    // One entry for each frame of autoRun; those not filled in below have nothing passing over
    // them.
    std::vector<Passing> fading(autoRun.size());
    const int fade[] = {0, 85, 170, 256, 256, 256, 170, 85};
    // Starts at 1, so frame 0 stays clear. Frames 1 to 7 rise through 85 and 170 to 256, hold it
    // for three frames and fall again; frames 8 and 9 are clear. The text differs in each frame,
    // so no two of the bubbles are alike even at the same alpha.
    for (size_t i = 1; i < std::size(fade); ++i) fading[i] = {.bubbleAlpha = fade[i], .bubbleText = uint32_t(i)};
    std::vector<Passing> tooltip(autoRun.size());
    tooltip[4].tooltip = true;
    const std::vector<int> slowRun = evenSteps(60, 16);
    std::vector<Passing> blinking(slowRun.size());
    // Frames 0, 3, 6 and so on show the caret, one in three, so the views without it are in the
    // majority.
    for (size_t i = 0; i < blinking.size(); i += 3) blinking[i].caret = true;
    // Starts from the fading bubble and adds the caret to frames 0, 3, 6 and 9, so that frames 3
    // and 6 have both at once. It is as long as autoRun and is meant for that run only.
    std::vector<Passing> allPassing = fading;
    for (size_t i = 0; i < allPassing.size(); i += 3) allPassing[i].caret = true;
    add({.name = "fading_address_bubble", .page = wide, .offsets = autoRun, .results = joinedAll(autoRun, 1),
         .passing = fading});
    add({.name = "tooltip_in_one_frame", .page = wide, .offsets = autoRun, .results = joinedAll(autoRun, 1),
         .passing = tooltip});
    add({.name = "blinking_caret", .page = wide, .offsets = slowRun, .results = joinedAll(slowRun, 1),
         .passing = blinking});
    PageDesign bordered = wide;
    bordered.scrollBar = bordered.trackBorder = true;
    add({.name = "track_border", .page = bordered, .offsets = longRun, .results = longResults});
    PageDesign borderedLeft = bordered;
    borderedLeft.barOnOtherSide = true;
    add({.name = "track_border_at_the_left", .page = borderedLeft, .offsets = longRun, .results = longResults});
    PageDesign borderedSideways = bordered;
    borderedSideways.sideways = true;
    add({.name = "sideways_track_border", .page = borderedSideways, .offsets = longRun, .results = longResults,
         .engine = E::forced, .axis = ScrollAxis::horizontal});
    PageDesign borderedTwice = bordered;
    borderedTwice.scale = 2;
    add({.name = "track_border_two_pixels", .page = borderedTwice, .offsets = longRun, .results = longResultsTwice});
    add({.name = "passing_over_a_bordered_bar", .page = bordered, .offsets = autoRun,
         .results = joinedAll(autoRun, 1), .passing = allPassing});
    add({.name = "sideways_passing_over_a_bordered_bar", .page = borderedSideways, .offsets = autoRun,
         .results = joinedAll(autoRun, 1), .engine = E::forced, .passing = allPassing,
         .axis = ScrollAxis::horizontal});
    PageDesign borderedSidewaysTwice = borderedSideways;
    borderedSidewaysTwice.scale = 2;
    // Here joinedAll doubles the steps, 130 to 260 and 140 to 280, to match the scale set just
    // above.
    add({.name = "sideways_passing_two_pixels", .page = borderedSidewaysTwice, .offsets = autoRun,
         .results = joinedAll(autoRun, 2), .engine = E::undecided, .passing = allPassing,
         .axis = ScrollAxis::horizontal});
    return cases;
}

std::string listText(const std::vector<StepResult>& list) {
    std::string s;
    for (const auto& r : list) s += (s.empty() ? "" : ", ") + toString(r);
    return s;
}

// Each added and back must be the page's real movement against the last joined frame.
bool trueShifts(const std::vector<int>& offsets, int scale, const std::vector<StepResult>& results) {
    // The offset of the last joined frame, from which every movement is measured. Only added moves
    // it on: if the frame at 60 is lost after 0, the one at 150 has to be added 150, not 90.
    // Still, lost and full pass unchecked.
    int joined = offsets.front();
    for (size_t i = 1; i < results.size(); ++i) {
        // Negative when the page went back: from 200 to 120 it is -80, which back reports as 80.
        const int moved = (offsets[i] - joined) * scale;
        if (results[i].is(StepResult::Kind::added)) {
            if (results[i].n != moved) return false;
            joined = offsets[i];
        } else if (results[i].is(StepResult::Kind::back) && results[i].n != -moved) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<StitchCase>& stitchCases() {
    // Built at the first call and kept until the program ends, so references to the cases stay
    // good.
    static const std::vector<StitchCase> cases = makeCases();
    return cases;
}

bool samePixels(const QImage& a, const QImage& b) {
    // Unequal sizes end here, so the loop below can use one height and width for both.
    if (a.size() != b.size() || a.isNull() != b.isNull()) return false;
    // Both go to one byte order first, since equal colours in different formats have different
    // bytes.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Compares row by row over the pixels alone, so any padding at the end of a scan line has no
    // say.
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0) return false;
    return true;
}

// Draws and feeds the frames, composes, and then gathers the verdict in ok while the two texts
// grow side by side. Every check runs even after one has failed, so the texts are complete in each
// outcome.
CaseOutcome runCase(const StitchCase& c) {
    const SyntheticPage page(c.page);
    CaseOutcome out;
    // Both engines are made, but only the one the case names is fed and composed.
    Stitcher plain(c.maxPixels, false);
    AutoStitcher automatic(c.maxPixels);
    // Has to come before the first frame is added, as the direction is given and not found.
    // Undecided cases skip it.
    if (c.engine == StitchCase::Engine::forced)
        automatic.force(c.page.sideways ? ScrollAxis::horizontal : ScrollAxis::vertical);
    for (size_t i = 0; i < c.offsets.size(); ++i) {
        std::optional<Hover> hover;
        if (std::find(c.hovered.begin(), c.hovered.end(), int(i)) != c.hovered.end()) hover = Hover{140, 172};
        const bool bubble = std::find(c.bubbled.begin(), c.bubbled.end(), int(i)) != c.bubbled.end();
        // The list of passing things may be shorter than the run, or empty; frames beyond its end
        // get one with nothing set.
        const QImage frame = page.frame(c.offsets[i], int(i), hover, bubble, i < c.passing.size() ? c.passing[i] : Passing{});
        const StepResult r = c.engine == StitchCase::Engine::stitcher ? plain.add(frame) : automatic.add(frame);
        out.results.push_back(r);
    }
    // The frames a correct stitch joins: as expected, or as happened when
    // only true shifts are asked for.
    const auto& planned = c.results.empty() ? out.results : c.results;
    std::vector<Shown> joinable;
    // Back and still frames are left out, since they bring no new rows. The second bound matters
    // when a case lists fewer results than offsets.
    for (size_t i = 0; i < c.offsets.size() && i < planned.size(); ++i)
        if (planned[i].is(StepResult::Kind::first) || planned[i].is(StepResult::Kind::added))
            joinable.push_back({c.offsets[i], std::find(c.bubbled.begin(), c.bubbled.end(), int(i)) != c.bubbled.end()});
    if (c.engine == StitchCase::Engine::stitcher) {
        out.composed = plain.compose();
        out.axis = ScrollAxis::vertical;
    } else {
        out.composed = automatic.compose();
        out.axis = automatic.axis();
    }
    out.expected = page.expected(joinable);

    bool ok = true;
    if (c.results.empty()) {
        out.expectedText = "only true shifts";
        ok = trueShifts(c.offsets, c.page.scale, out.results);
    } else {
        out.expectedText = listText(c.results);
        ok = out.results == c.results;
    }
    out.actualText = listText(out.results);
    if (c.axis) {
        // An axis that was not decided equals neither direction, so it fails here instead of
        // passing unnoticed.
        ok = ok && out.axis == c.axis;
        out.expectedText += c.axis == ScrollAxis::vertical ? "; vertical" : "; horizontal";
        out.actualText += !out.axis ? "; undecided" : out.axis == ScrollAxis::vertical ? "; vertical" : "; horizontal";
    }
    // Only the plain stitcher is asked for its bands. The case gives them in page units: 56 at
    // scale 2 has to be found as 112 pixels.
    if (c.engine == StitchCase::Engine::stitcher && (c.top || c.bottom)) {
        const int s = c.page.scale;
        if (c.top) ok = ok && plain.top() == *c.top * s;
        if (c.bottom) ok = ok && plain.bottom() == *c.bottom * s;
        out.expectedText += "; bands " + (c.top ? std::to_string(*c.top * s) : "?") + "/" +
                            (c.bottom ? std::to_string(*c.bottom * s) : "?");
        out.actualText += "; bands " + std::to_string(plain.top()) + "/" + std::to_string(plain.bottom());
    }
    // Without a composed picture the size is Qt's invalid one and reads -1x-1 in the text.
    const QSize got = out.composed ? out.composed->size() : QSize();
    out.expectedText += "; " + std::to_string(out.expected.width()) + "x" + std::to_string(out.expected.height());
    out.actualText += "; " + std::to_string(got.width()) + "x" + std::to_string(got.height());
    // Where the picture is not compared the sizes still stand in the texts, but a difference
    // between them does not fail the case.
    if (c.comparePicture) {
        const bool same = out.composed && samePixels(*out.composed, out.expected);
        ok = ok && same;
        out.actualText += same ? " same pixels" : " different pixels";
    }
    out.passed = ok;
    return out;
}

}  // namespace scroll
