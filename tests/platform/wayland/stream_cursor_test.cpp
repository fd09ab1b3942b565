// The pointer as a cast sends it in its metadata, and frames made from a
// cast: the recorded part cut out, scaled, the pointer drawn where it lies.
#include <gtest/gtest.h>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstring>
#include <vector>

#include "platform/wayland/stream_cursor.h"
#include "platform/wayland/stream_frame.h"

using platform::wayland::applyCursorMeta;
using platform::wayland::composeStreamFrame;
using platform::wayland::StreamCursor;

namespace {

constexpr QRgb kShape = 0xff20c040;

// Cursor metadata as a producer lays it out: the cursor, then (unless
// `bitmapAt` is 0) a bitmap header and `w` × `h` BGRA pixels of kShape.
std::vector<uchar> cursorMeta(uint32_t id, QPoint pos, QPoint hot, int w, int h, uint32_t bitmapAt = sizeof(spa_meta_cursor),
                              uint32_t format = SPA_VIDEO_FORMAT_BGRA) {
    std::vector<uchar> m(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + size_t(w * h * 4), 0);
    auto* c = reinterpret_cast<spa_meta_cursor*>(m.data());
    c->id = id;
    c->position = {pos.x(), pos.y()};
    c->hotspot = {hot.x(), hot.y()};
    c->bitmap_offset = bitmapAt;
    if (bitmapAt) {
        auto* b = reinterpret_cast<spa_meta_bitmap*>(m.data() + bitmapAt);
        b->format = format;
        b->size = {uint32_t(w), uint32_t(h)};
        b->stride = w * 4;
        b->offset = w * h ? sizeof(spa_meta_bitmap) : 0;
        uchar* px = m.data() + bitmapAt + sizeof(spa_meta_bitmap);
        for (int i = 0; i < w * h; ++i) {
            px[i * 4 + 0] = qBlue(kShape);
            px[i * 4 + 1] = qGreen(kShape);
            px[i * 4 + 2] = qRed(kShape);
            px[i * 4 + 3] = 0xff;
        }
    }
    return m;
}

TEST(CursorMeta, ShapePositionAndHidingAsTheProducerSendsThem) {
    StreamCursor cursor;
    // A first message with a shape: 4 × 3, hot spot at (1, 1).
    auto first = cursorMeta(1, {50, 60}, {1, 1}, 4, 3);
    ASSERT_TRUE(applyCursorMeta(first.data(), first.size(), cursor));
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.area(), QRect(49, 59, 4, 3));
    EXPECT_EQ(cursor.bitmap.pixel(3, 2), kShape);

    // Position only (no bitmap): the shape sent before is kept.
    auto moved = cursorMeta(1, {70, 10}, {0, 0}, 0, 0, 0);
    ASSERT_TRUE(applyCursorMeta(moved.data(), moved.size(), cursor));
    EXPECT_EQ(cursor.area(), QRect(69, 9, 4, 3));

    // Id 0: nothing new, the pointer stays as it was.
    auto none = cursorMeta(0, {0, 0}, {0, 0}, 0, 0, 0);
    EXPECT_FALSE(applyCursorMeta(none.data(), none.size(), cursor));
    EXPECT_EQ(cursor.area(), QRect(69, 9, 4, 3));

    // An empty shape hides it.
    auto hidden = cursorMeta(1, {70, 10}, {0, 0}, 0, 0);
    ASSERT_TRUE(applyCursorMeta(hidden.data(), hidden.size(), cursor));
    EXPECT_FALSE(cursor.visible);
    EXPECT_TRUE(cursor.area().isEmpty());
}

TEST(CursorMeta, MetadataThatDoesNotFitIsRefusedAndChangesNothing) {
    StreamCursor cursor;
    auto good = cursorMeta(1, {5, 5}, {0, 0}, 2, 2);
    ASSERT_TRUE(applyCursorMeta(good.data(), good.size(), cursor));
    const QRect before = cursor.area();
    struct Case {
        const char* what;
        std::vector<uchar> meta;
        size_t size;
    };
    auto big = cursorMeta(1, {9, 9}, {0, 0}, 8, 8);
    auto odd = cursorMeta(1, {9, 9}, {0, 0}, 2, 2, sizeof(spa_meta_cursor), SPA_VIDEO_FORMAT_NV12);
    auto far = cursorMeta(1, {9, 9}, {0, 0}, 2, 2);
    reinterpret_cast<spa_meta_cursor*>(far.data())->bitmap_offset = 4096;
    const Case cases[] = {
        {"pixels cut short", big, big.size() - 1},
        {"a layout we cannot read", odd, odd.size()},
        {"a bitmap beyond the metadata", far, far.size()},
        {"shorter than a cursor", good, sizeof(spa_meta_cursor) - 1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(applyCursorMeta(c.meta.data(), c.size, cursor)) << c.what;
        EXPECT_EQ(cursor.area(), before) << c.what;
    }
}

// A frame whose every pixel tells where it lies: red = x, green = y.
QImage coordinates(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb(x, y, 0x80));
    return img;
}

TEST(StreamFrame, ThePartIsCutFromTheMonitorAndScaledToTheConfiguredSize) {
    struct Case {
        const char* what;
        QSize frame, screen;
        QRect pixels;
        QSize size;
        QSize expected;
        QPoint topLeftFrom;  // the frame pixel the output's top-left shows
    };
    const Case cases[] = {
        {"the whole monitor", {200, 100}, {200, 100}, {}, {}, {200, 100}, {0, 0}},
        {"a part at its own size", {200, 100}, {200, 100}, {30, 20, 50, 40}, {}, {50, 40}, {30, 20}},
        {"a part at twice its size", {200, 100}, {200, 100}, {30, 20, 50, 40}, {100, 80}, {100, 80}, {30, 20}},
        {"a monitor cast at half its pixels", {100, 50}, {200, 100}, {60, 40, 80, 40}, {80, 40}, {80, 40}, {30, 20}},
        {"a part reaching past the edge", {200, 100}, {200, 100}, {180, 90, 50, 40}, {}, {20, 10}, {180, 90}},
    };
    for (const Case& c : cases) {
        const QImage out = composeStreamFrame(coordinates(c.frame), c.screen, c.pixels, c.size, nullptr);
        ASSERT_EQ(out.size(), c.expected) << c.what;
        const QRgb corner = out.pixel(0, 0);
        EXPECT_NEAR(qRed(corner), c.topLeftFrom.x(), 1) << c.what;
        EXPECT_NEAR(qGreen(corner), c.topLeftFrom.y(), 1) << c.what;
    }
}

TEST(StreamFrame, ThePointerIsDrawnWhereItLiesInThePartAndTheCastsFrameStaysAsItCame) {
    const QImage frame = coordinates({200, 100});
    StreamCursor cursor;
    auto meta = cursorMeta(1, {52, 33}, {2, 3}, 4, 4);  // covers (50, 30)-(53, 33)
    ASSERT_TRUE(applyCursorMeta(meta.data(), meta.size(), cursor));

    const QImage same = composeStreamFrame(frame, {200, 100}, {40, 20, 40, 30}, {}, &cursor);
    EXPECT_EQ(same.pixel(10, 10), kShape);
    EXPECT_EQ(same.pixel(13, 13), kShape);
    EXPECT_NE(same.pixel(14, 14), kShape);
    EXPECT_NE(same.pixel(9, 9), kShape);
    EXPECT_EQ(frame.pixel(50, 30), qRgb(50, 30, 0x80)) << "the cast's own frame was drawn on";

    // Twice as large: the pointer grows with the picture.
    const QImage twice = composeStreamFrame(frame, {200, 100}, {40, 20, 40, 30}, {80, 60}, &cursor);
    EXPECT_EQ(twice.pixel(21, 21), kShape);
    EXPECT_EQ(twice.pixel(26, 26), kShape);
    EXPECT_NE(twice.pixel(29, 29), kShape);

    // Outside the part: nothing drawn; without a cursor given: nothing either.
    const QImage away = composeStreamFrame(frame, {200, 100}, {100, 50, 40, 30}, {}, &cursor);
    const QImage plain = composeStreamFrame(frame, {200, 100}, {100, 50, 40, 30}, {}, nullptr);
    EXPECT_EQ(away, plain);
    EXPECT_NE(composeStreamFrame(frame, {200, 100}, {40, 20, 40, 30}, {}, nullptr).pixel(10, 10), kShape);
}

}  // namespace
