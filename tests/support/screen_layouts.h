#pragma once
// Two-screen desktops as Qt reports them on X11, for tables of tests: the
// second screen left of, above and below the primary, and at scale 2 beside
// a primary at scale 1. Each gives the global frames (y up, points) and
// what the X server shows for them: the desktop rects (y down from the top
// left of both screens) and the screens' pixels.
#include <gtest/gtest.h>

#include <QRect>
#include <QRectF>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fake/fake_services.h"

namespace testsupport {

struct ScreenLayout {
    std::string name;
    QRectF primary, second;              // global frames
    double secondScale;
    QRectF primaryDesktop, secondDesktop;
    QRect secondPixels;

    std::vector<platform::Screen> screens() const {
        return {platform::fake::makeScreen(primary, 1.0, 1), platform::fake::makeScreen(second, secondScale, 2)};
    }
};

inline std::vector<ScreenLayout> screenLayouts() {
    return {
        // X: the second screen's pixels 0…1279, the primary's from 1280; their tops align.
        {"left", {0, 0, 1920, 1080}, {-1280, 56, 1280, 1024}, 1.0,
         {1280, 0, 1920, 1080}, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
        // X: the second screen on rows 0…1439, the primary below it.
        {"above", {0, 0, 1920, 1080}, {0, 1080, 2560, 1440}, 1.0,
         {0, 1440, 1920, 1080}, {0, 0, 2560, 1440}, {0, 0, 2560, 1440}},
        // X: the second screen from row 1080, 320 pixels in.
        {"below", {0, 0, 1920, 1080}, {320, -1024, 1280, 1024}, 1.0,
         {0, 0, 1920, 1080}, {320, 1080, 1280, 1024}, {320, 1080, 1280, 1024}},
        // X: 3840 × 2160 pixels from column 1920; Qt keeps that corner and halves the size.
        {"scale2Beside", {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 2.0,
         {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {1920, 0, 3840, 2160}},
    };
}

// Test names and failure messages show the layout's name.
inline void PrintTo(const ScreenLayout& l, std::ostream* os) { *os << l.name; }
inline std::string layoutName(const ::testing::TestParamInfo<ScreenLayout>& info) { return info.param.name; }

}  // namespace testsupport
