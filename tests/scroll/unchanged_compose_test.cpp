#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <cstdio>
#include <map>

#include "scroll/stitch_cases.h"

using namespace scroll;

namespace {

// Size, format and every pixel row of a picture, padding left out.
std::string digest(const QImage& picture) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    const int head[3] = {picture.width(), picture.height(), int(picture.format())};
    h.addData(QByteArrayView(reinterpret_cast<const char*>(head), sizeof head));
    const qsizetype rowBytes = qsizetype(picture.width()) * picture.depth() / 8;
    for (int y = 0; y < picture.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes));
    return h.result().toHex().toStdString();
}

// Pages without a scroll bar or an overlay that the table of cases does not
// hold: sideways ones, and a larger view.
std::vector<StitchCase> extraRuns() {
    using E = StitchCase::Engine;
    const std::vector<int> mixed{0, 37, 120, 121, 260, 410, 410, 655, 900, 1180, 1500, 1820};
    PageDesign sideways;
    sideways.sideways = true;
    PageDesign sidewaysTwice = sideways;
    sidewaysTwice.scale = 2;
    PageDesign large;
    large.width = 1280;
    large.height = 800;
    large.sidebar = 200;
    return {
        {.name = "sideways_plain", .page = sideways, .offsets = mixed, .engine = E::undecided},
        {.name = "sideways_plain_two_pixels", .page = sidewaysTwice, .offsets = {0, 45, 200, 420, 700},
         .engine = E::forced},
        {.name = "large_with_sidebar", .page = large, .offsets = {0, 150, 400, 640, 900, 1300}},
    };
}

}  // namespace

TEST(PrintDigests, All) {
    auto all = stitchCases();
    for (auto& c : extraRuns()) all.push_back(c);
    for (const auto& c : all) {
        const auto out = runCase(c);
        std::printf("{\"%s\", \"%s\"},  %s\n", c.name.c_str(), out.composed ? digest(*out.composed).c_str() : "none", out.actualText.c_str());
    }
}
