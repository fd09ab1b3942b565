// Pictures from compositor buffers: byte orders, row order and output transforms.
#include "platform/wayland/shm_picture.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <vector>

using platform::wayland::shmFormatSupported;
using platform::wayland::shmPicture;

namespace {

// A buffer of `w`x`h` pixels (stride padded by 8 bytes) whose pixel (x, y) has red x*40+10,
// green y*40+20, blue 30 and alpha 200, laid out in the byte order of `format`.
std::vector<uchar> buffer(uint32_t format, int w, int h, int stride) {
    std::vector<uchar> bytes(size_t(stride) * h, 0xee);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar r = uchar(x * 40 + 10), g = uchar(y * 40 + 20), b = 30, a = 200;
            uchar* p = &bytes[size_t(y) * stride + size_t(x) * 4];
            const bool bgr = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
            // Little-endian words: XRGB8888 is B,G,R,X in memory; XBGR8888 is R,G,B,X.
            p[0] = bgr ? r : b;
            p[1] = g;
            p[2] = bgr ? b : r;
            p[3] = a;
        }
    return bytes;
}

QRgb expected(int x, int y, bool alpha) { return qRgba(x * 40 + 10, y * 40 + 20, 30, alpha ? 200 : 255); }

TEST(ShmPicture, EveryFormatGivesTheSameColours) {
    struct Case {
        uint32_t format;
        bool alpha;
    };
    for (Case c : {Case{WL_SHM_FORMAT_XRGB8888, false}, Case{WL_SHM_FORMAT_ARGB8888, true},
                   Case{WL_SHM_FORMAT_XBGR8888, false}, Case{WL_SHM_FORMAT_ABGR8888, true}}) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(shmFormatSupported(c.format));
        const auto bytes = buffer(c.format, 3, 2, 3 * 4 + 8);
        const QImage picture = shmPicture(bytes.data(), 3, 2, 3 * 4 + 8, c.format, false, 0, nullptr, nullptr);
        EXPECT_EQ(picture.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.pixel(x, y), expected(x, y, c.alpha)) << x << "," << y;
    }
    EXPECT_FALSE(shmFormatSupported(WL_SHM_FORMAT_RGB565));
}

TEST(ShmPicture, RowsAndTransformsGiveTheLayoutsOrientation) {
    // A 3x2 buffer: where does its pixel (x, y) land in the picture?
    struct Case {
        int transform;
        bool yInvert;
        QSize size;
        QPoint (*place)(int x, int y);
    };
    const Case cases[] = {
        {WL_OUTPUT_TRANSFORM_NORMAL, false, {3, 2}, [](int x, int y) { return QPoint(x, y); }},
        {WL_OUTPUT_TRANSFORM_NORMAL, true, {3, 2}, [](int x, int y) { return QPoint(x, 1 - y); }},
        {WL_OUTPUT_TRANSFORM_90, false, {2, 3}, [](int x, int y) { return QPoint(1 - y, x); }},
        {WL_OUTPUT_TRANSFORM_180, false, {3, 2}, [](int x, int y) { return QPoint(2 - x, 1 - y); }},
        {WL_OUTPUT_TRANSFORM_270, false, {2, 3}, [](int x, int y) { return QPoint(y, 2 - x); }},
        {WL_OUTPUT_TRANSFORM_FLIPPED, false, {3, 2}, [](int x, int y) { return QPoint(2 - x, y); }},
        {WL_OUTPUT_TRANSFORM_FLIPPED_90, false, {2, 3}, [](int x, int y) { return QPoint(y, x); }},
        {WL_OUTPUT_TRANSFORM_90, true, {2, 3}, [](int x, int y) { return QPoint(y, x); }},
    };
    const auto bytes = buffer(WL_SHM_FORMAT_XRGB8888, 3, 2, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "transform " << c.transform << (c.yInvert ? " y-inverted" : ""));
        const QImage picture = shmPicture(bytes.data(), 3, 2, 12, WL_SHM_FORMAT_XRGB8888, c.yInvert, c.transform, nullptr, nullptr);
        ASSERT_EQ(picture.size(), c.size);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.pixel(c.place(x, y)), expected(x, y, false)) << x << "," << y;
    }
}

TEST(ShmPicture, DamageLandsWhereThePictureShowsIt) {
    // A 100x50 buffer; damage in its own rows lands on the picture's rows.
    struct Case {
        const char* what;
        QRect damage;
        bool yInvert;
        int transform;
        QRect expected;
    };
    const QRect all(0, 0, 100, 50);
    const Case cases[] = {
        {"as it is", {10, 5, 20, 10}, false, WL_OUTPUT_TRANSFORM_NORMAL, {10, 5, 20, 10}},
        {"rows bottom-up", {10, 5, 20, 10}, true, WL_OUTPUT_TRANSFORM_NORMAL, {10, 35, 20, 10}},
        {"the last row, bottom-up", {0, 49, 100, 1}, true, WL_OUTPUT_TRANSFORM_NORMAL, {0, 0, 100, 1}},
        {"beyond the buffer", {90, 40, 50, 50}, false, WL_OUTPUT_TRANSFORM_NORMAL, {90, 40, 10, 10}},
        {"none reported", {}, false, WL_OUTPUT_TRANSFORM_NORMAL, all},
        {"turned", {10, 5, 20, 10}, false, WL_OUTPUT_TRANSFORM_180, all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::wayland::damageInPicture(c.damage, all.size(), c.yInvert, c.transform), c.expected) << c.what;
}

TEST(ShmPicture, TheBufferIsHandedBackOnceNoPictureReadsIt) {
    auto bytes = buffer(WL_SHM_FORMAT_XRGB8888, 3, 2, 12);
    int released = 0;
    auto release = [](void* info) { ++*static_cast<int*>(info); };
    {
        QImage inPlace = shmPicture(bytes.data(), 3, 2, 12, WL_SHM_FORMAT_XRGB8888, false, 0, release, &released);
        EXPECT_EQ(inPlace.constBits(), bytes.data());  // no copy where none is needed
        QImage copy = inPlace;
        inPlace = QImage();
        EXPECT_EQ(released, 0);
        // Changing a picture never writes into the compositor's buffer.
        copy.setPixel(0, 0, qRgb(1, 2, 3));
        EXPECT_EQ(bytes[0], 30);
    }
    EXPECT_EQ(released, 1);
    // A converted picture is a copy: the buffer is back at once.
    const QImage turned = shmPicture(bytes.data(), 3, 2, 12, WL_SHM_FORMAT_XRGB8888, false, WL_OUTPUT_TRANSFORM_90, release, &released);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(turned.pixel(1, 0), expected(0, 0, false));
}

}  // namespace
