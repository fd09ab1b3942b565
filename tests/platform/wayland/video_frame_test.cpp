// Frames in the layouts a screen cast gives, turned into our pictures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/pipewire_stream.h"

using platform::wayland::imageFromVideoFrame;
using platform::wayland::VideoLayout;

namespace {

struct Case {
    VideoLayout layout;
    uchar bytes[4];  // one pixel as it lies in memory
    QRgb expected;   // premultiplied ARGB
};

TEST(VideoFrame, EveryLayoutGivesTheSameColoursTheRightWayRound) {
    const Case cases[] = {
        {VideoLayout::bgrx, {0x30, 0x20, 0x10, 0x00}, 0xff102030},  // the fourth byte is padding
        {VideoLayout::bgra, {0x30, 0x20, 0x10, 0xff}, 0xff102030},
        {VideoLayout::rgbx, {0x10, 0x20, 0x30, 0x7f}, 0xff102030},
        {VideoLayout::rgba, {0x10, 0x20, 0x30, 0xff}, 0xff102030},
        {VideoLayout::bgra, {0x00, 0x00, 0xff, 0x80}, qPremultiply(0x80ff0000)},
    };
    for (const Case& c : cases) {
        // Two rows with padding after each, the second pixel of the second row the one asked.
        const int stride = 3 * 4 + 8;
        std::vector<uchar> frame(stride * 2, 0xee);
        std::copy(c.bytes, c.bytes + 4, frame.begin() + stride + 4);
        const QImage p = imageFromVideoFrame(frame.data(), QSize(3, 2), stride, c.layout);
        ASSERT_EQ(p.size(), QSize(3, 2));
        EXPECT_EQ(p.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(p.pixel(1, 1), c.expected) << int(c.layout) << std::hex << " got " << p.pixel(1, 1);
        EXPECT_EQ(qAlpha(p.pixel(0, 0)), c.layout == VideoLayout::bgrx || c.layout == VideoLayout::rgbx ? 0xff : 0xee);
    }
}

TEST(VideoFrame, ThePictureOutlivesTheProducersBuffer) {
    std::vector<uchar> frame(8, 0x40);
    const QImage p = imageFromVideoFrame(frame.data(), QSize(2, 1), 8, VideoLayout::bgrx);
    std::fill(frame.begin(), frame.end(), 0x00);
    EXPECT_EQ(p.pixel(1, 0), 0xff404040u);
}

TEST(VideoFrame, AStrideShorterThanARowIsRefused) {
    std::vector<uchar> frame(64, 0);
    EXPECT_TRUE(imageFromVideoFrame(frame.data(), QSize(4, 2), 12, VideoLayout::bgrx).isNull());
    EXPECT_TRUE(imageFromVideoFrame(nullptr, QSize(4, 2), 16, VideoLayout::bgrx).isNull());
}

}  // namespace
