#pragma once
// Every strip, head and turned frame the scroll capture hands out is an
// 8-bit premultiplied RGBA picture: in the capture's own colour space when
// that was already 8-bit, else in Display P3 or sRGB.
#include <QColorSpace>
#include <QImage>
#include <optional>

namespace scroll {

QColorSpace eightBitSpace(const QImage& picture);

// Formats whose bytes already are 8-bit premultiplied pixels (RGBA order, or
// BGRA when `bgra` comes back true), so that moving bytes is enough.
bool premultipliedBytes(QImage::Format f, bool* bgra = nullptr);

// One row of `width` pixels of a format of premultipliedBytes, as 8-bit
// premultiplied RGBA.
void shuffleRow(const uchar* src, uchar* dst, int width, QImage::Format f);

// Rows [from, from + count) of the picture (row 0 at the top) as a fresh
// 8-bit picture in eightBitSpace(picture); none when count ≤ 0 or the rows
// are not all inside the picture.
std::optional<QImage> copyRows(const QImage& picture, int64_t from, int64_t count);

// An uninitialised 8-bit premultiplied RGBA picture, its memory mapped in
// at once when large: touching a new strip page by page costs more than
// filling it.
QImage eightBitCanvas(int width, int height);

// Writes rows [from, from + count) of the picture, as 8-bit premultiplied
// RGBA in `space`, into `canvas` (of that format) from row `at`: the
// picture's columns from `x0` on, as many as the canvas is wide.
bool drawRows(const QImage& picture, int64_t from, int64_t count, const QColorSpace& space, QImage& canvas,
              int64_t at, int x0 = 0);

// The whole picture as 8-bit premultiplied pixels in `space`, shared rather
// than copied when it already is; none when it cannot be converted.
std::optional<QImage> eightBitPixels(const QImage& picture, const QColorSpace& space);

}  // namespace scroll
