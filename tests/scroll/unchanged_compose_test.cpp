#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <map>

#include "scroll/stitch_cases.h"

using namespace scroll;

// Runs name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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

// Digests of the composed pictures as the stitcher gave them before it
// learnt to leave out scroll bars and overlays: a page with neither must
// still come out byte for byte the same.
const std::map<std::string, std::string> before{
        {"header_footer", "494bd4614131437e2d1877e0a090af6fcc6bd519"},
        {"back_and_forth", "14f9dec02b82e58b669812e2c912dad5647e36b2"},
        {"jump_beyond_reach", "e2df4e51fac6b9c1cfd574815964a9c59d10f80c"},
        {"no_bands", "f801f65f4028d6fbb584d2c41779a683d92280a7"},
        {"white_top_margin", "e9783ebf7c68eb9af8e0a9351b8976e443af061e"},
        {"three_rows_a_frame", "89e45ddeb972342c5473c129c3870e69bf7eb5b0"},
        {"dark_theme", "664998e01b485cfb3ba48826ea0ccf7f89083009"},
        {"two_pixels_a_point", "fb35600a0384a2bec6ebfd326c86d04675610a75"},
        {"hover_highlight", "5c50481aa2e8e5557f22b2dc5aa7f979e2a703d5"},
        {"left_sidebar", "1741dc99b9aac0b7dcf08a9a2832a57132732289"},
        {"digit_table", "daedb882d96415bb344c5469b0cc4905c2d4d67d"},
        {"repeated_row", "f5e90a39d7c7c4d3cb653bad05f8d22b3819013a"},
        {"nearly_blank", "c0cfe30aa9f2119f86c949ac88c2094c178013f2"},
        {"length_limit", "e8d6ce905cfb2610e8f6f0cb6ffd20a9d83d6bd2"},
        {"translucent_header", "5f43c551c32eead1722d7d55541a3311b69e9ed2"},
        {"playing_video", "c9445344893752db409cafe7cb23f093e53882c4"},
        {"playing_video_in_table", "2b0b4a7389bef89ec67ffa11000290693bab9bb8"},
        {"undecided_vertical", "494bd4614131437e2d1877e0a090af6fcc6bd519"},
        {"undecided_back_and_forth", "14f9dec02b82e58b669812e2c912dad5647e36b2"},
        {"undecided_still_start", "0f6e7af114076feb17691b7690b87c5fce1be1c6"},
        {"sideways_plain", "c76ad4c6c767c32b7a7ac9156402ebf69134b7b9"},
        {"sideways_plain_two_pixels", "e4379fdebdeebf3f08ddfc7d668086ff7d5ef9c7"},
        {"large_with_sidebar", "9741b094ef2f4991de6de423dbbc29f064da765d"},
};

}  // namespace

TEST(UnchangedCompose, PagesWithoutScrollBarOrOverlayComposeByteForByteAsBefore) {
    auto runs = stitchCases();
    for (auto& c : extraRuns()) runs.push_back(c);
    int checked = 0;
    for (const auto& c : runs) {
        const auto pinned = before.find(c.name);
        if (pinned == before.end()) continue;
        const auto out = runCase(c);
        ASSERT_TRUE(out.composed) << c.name;
        EXPECT_EQ(digest(*out.composed), pinned->second) << c.name << ": " << out.actualText;
        ++checked;
    }
    EXPECT_EQ(checked, int(before.size()));  // no pinned run went missing from the table
}
