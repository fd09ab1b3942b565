// The pieces of a wlroots recording frame: where our windows fall in an output's picture,
// which damage counts as a change, and what is painted where our windows were.
#include <gtest/gtest.h>

#include "platform/wayland/screencopy_stream.h"

namespace frames = platform::wayland::frames;

namespace {

TEST(StreamFrames, OurWindowsLandOnTheOutputsOwnPixels) {
    struct Case {
        const char* what;
        QRect window;   // layout
        QRect logical;  // the output in the layout
        QSize picture;
        QRegion expected;
    };
    const Case cases[] = {
        {"second output", {2000, 100, 300, 200}, {1920, 0, 1920, 1080}, {1920, 1080}, QRegion(80, 100, 300, 200)},
        {"scale 2", {10, 10, 5, 5}, {0, 0, 960, 540}, {1920, 1080}, QRegion(20, 20, 10, 10)},
        // A fractional scale covers every pixel the window touches.
        {"scale 1.5", {1, 1, 3, 3}, {0, 0, 1280, 720}, {1920, 1080}, QRegion(1, 1, 5, 5)},
        {"over the edge", {1800, 1000, 400, 400}, {0, 0, 1920, 1080}, {1920, 1080}, QRegion(1800, 1000, 120, 80)},
        {"another output", {2000, 100, 300, 200}, {0, 0, 1920, 1080}, {1920, 1080}, QRegion()},
    };
    for (const Case& c : cases) EXPECT_EQ(frames::inPicture(QRegion(c.window), c.logical, c.picture), c.expected) << c.what;
    // A ring (the recording frame's mask) leaves what it surrounds.
    const QRegion ring = QRegion(0, 0, 100, 100) - QRegion(4, 4, 92, 92);
    EXPECT_EQ(frames::inPicture(ring, {0, 0, 960, 540}, {1920, 1080}), QRegion(0, 0, 200, 200) - QRegion(8, 8, 184, 184));
}

TEST(StreamFrames, OnlyDamageOutsideOurWindowsAndInsideThePartIsAChange) {
    const QRect cut(100, 100, 400, 300);
    const QRegion ours(QRect(200, 200, 100, 50));
    struct Case {
        const char* what;
        QRect damage;
        QRegion ours;
        bool changed;
    };
    const Case cases[] = {
        {"our clock", {210, 210, 40, 10}, ours, false},
        {"all of our panel", {200, 200, 100, 50}, ours, false},
        {"beside the part", {0, 0, 100, 100}, ours, false},
        {"our panel and one pixel beside it", {200, 200, 101, 50}, ours, true},
        {"inside the part", {120, 120, 10, 10}, ours, true},
        {"nothing of ours", {210, 210, 40, 10}, QRegion(), true},
        {"across the part's edge", {50, 50, 60, 60}, ours, true},
    };
    for (const Case& c : cases) EXPECT_EQ(frames::changedOutside(c.damage, cut, c.ours), c.changed) << c.what;
}

TEST(StreamFrames, WhatLayUnderOurWindowsIsPaintedInTheirPlace) {
    const QRect cut(50, 50, 100, 80);
    QImage fresh(cut.size(), QImage::Format_RGB32);
    fresh.fill(Qt::red);
    QImage under(cut.size(), QImage::Format_RGB32);
    under.fill(Qt::blue);
    const QRegion ours = QRegion(40, 40, 30, 30) + QRegion(140, 120, 50, 50);  // two windows over the part's corners

    const QImage out = frames::leaveOut(fresh, cut, ours, under);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(19, 19), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(90, 70), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(89, 69), qRgb(255, 0, 0));
    // The picture given is not changed in place.
    EXPECT_EQ(fresh.pixel(0, 0), qRgb(255, 0, 0));

    // Nothing seen there yet: black, never our window.
    const QImage blind = frames::leaveOut(fresh, cut, ours, QImage());
    EXPECT_EQ(blind.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(blind.pixel(50, 40), qRgb(255, 0, 0));

    // Windows beside the part leave it as it is.
    const QImage untouched = frames::leaveOut(fresh, cut, QRegion(0, 0, 20, 20), under);
    EXPECT_EQ(untouched, fresh);
}

}  // namespace
