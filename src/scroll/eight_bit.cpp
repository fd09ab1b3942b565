/*
 * Brings captured pictures into one 8-bit RGBA layout by one of two routes. Rows whose bytes only
 * need reordering go through shuffleRow straight into the canvas; the rest pass through Qt's
 * conversion first. copyRows ties the parts together: it picks the space, allocates the canvas,
 * has drawRows fill it and labels the result last, as drawRows leaves the canvas's colour space
 * alone.
 */
#include "scroll/eight_bit.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/image.h"
#include "scroll/row_kernels.h"

namespace scroll {

namespace {

using platform::image::ColorModel;

bool deep(const QImage& picture) {
    const auto info = platform::image::colorInfo(picture);
    return info.extendedRange || info.bitsPerComponent > 8;
}


// The general way: deeper pictures are matched into the target space before
// they are narrowed, so wide-gamut and extended values are not just clipped.
std::optional<QImage> converted(QImage picture, const QColorSpace& space) {
    const QColorSpace own = picture.colorSpace();
    // Pictures of 8 bits skip this step and keep their numbers. Both spaces must be valid, since
    // without a known source or target there is nothing to convert between.
    if (deep(picture) && own.isValid() && space.isValid() && own != space) {
        picture = picture.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
        picture.convertToColorSpace(space);
    }
    QImage out = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    return out;
}

}  // namespace

// The format must have passed premultipliedBytes: any other would be read as RGBA with alpha. Both
// rows need width * 4 bytes.
void shuffleRow(const uchar* src, uchar* dst, int width, QImage::Format f) {
    if (f == QImage::Format_RGBA8888_Premultiplied) {
        std::memcpy(dst, src, size_t(width) * 4);
        return;
    }
    // RGB32 and RGBX8888 are opaque whatever their fourth byte holds.
    const bool bgra = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
    const bool opaque = f == QImage::Format_RGB32 || f == QImage::Format_RGBX8888;
    kernels::active().toRgba(src, dst, width, bgra, opaque);
}

// The usual captures are among these; Qt's general conversion is several
// times slower for them.
bool premultipliedBytes(QImage::Format f, bool* bgra) {
    bool swapped = false;
    bool ok = false;
    switch (f) {
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        ok = true;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // These formats are 32-bit words with alpha in the top byte, so memory holds B, G, R, A
        // only on a little-endian machine. Elsewhere they are refused and take the general
        // conversion.
        ok = swapped = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        break;
    default:
        break;
    }
    if (bgra) *bgra = swapped;
    return ok;
}

QColorSpace eightBitSpace(const QImage& picture) {
    const auto info = platform::image::colorInfo(picture);
    const QColorSpace own = picture.colorSpace();
    if (own.isValid() && info.model == ColorModel::rgb) {
        if (!info.extendedRange && info.bitsPerComponent <= 8) return own;
        // Deeper RGB pictures are narrowed into one of two standard spaces, picked by the name of
        // their own. Pictures without a valid space, or not RGB, end up as sRGB below.
        return QColorSpace(info.name.contains("P3") ? QColorSpace::DisplayP3 : QColorSpace::SRgb);
    }
    return QColorSpace(QColorSpace::SRgb);
}

QImage eightBitCanvas(int width, int height) {
    const size_t bytes = size_t(width) * 4 * size_t(height);
    if (width <= 0 || height <= 0) return {};
    // Mapping starts at 1 MiB: a canvas 2000 pixels wide uses Qt's own allocation up to 131 rows
    // (1,048,000 bytes) and is mapped from 132 on.
    if (bytes < (size_t(1) << 20)) return QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    // Without a mapping Qt's allocation is tried, which may yield a null picture, so callers must
    // check for one.
    if (mem == MAP_FAILED) return QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    struct Mapping {
        void* mem;
        size_t bytes;
    };
    // QImage does not own a buffer passed in; it calls the cleanup function when the last picture
    // sharing it goes away. munmap needs the length as well as the address, hence the small heap
    // record, which the cleanup frees too.
    return QImage(
        static_cast<uchar*>(mem), width, height, qsizetype(width) * 4, QImage::Format_RGBA8888_Premultiplied,
        [](void* p) {
            const auto* m = static_cast<Mapping*>(p);
            munmap(m->mem, m->bytes);
            delete m;
        },
        new Mapping{mem, bytes});
}

bool drawRows(const QImage& picture, int64_t from, int64_t count, const QColorSpace& space, QImage& canvas,
              int64_t at, int x0) {
    if (picture.isNull() || count <= 0 || from < 0 || from + count > picture.height()) return false;
    const int width = canvas.width();
    // The canvas sets the width: with a picture 1000 wide and a canvas 200 wide, x0 may be at most
    // 800. All ranges are checked before the first write, so a refused call leaves the canvas as
    // it was.
    if (canvas.format() != QImage::Format_RGBA8888_Premultiplied || x0 < 0 || x0 + width > picture.width() ||
        at < 0 || at + count > canvas.height())
        return false;
    const QImage::Format f = picture.format();
    if (premultipliedBytes(f) && (!deep(picture))) {
        for (int64_t r = 0; r < count; ++r)
            shuffleRow(picture.constScanLine(int(from + r)) + 4 * x0, canvas.scanLine(int(at + r)), width, f);
        return true;
    }
    // Only the wanted rectangle is cut out and converted, so its row 0 is the picture's row
    // `from`.
    const auto part = converted(picture.copy(x0, int(from), width, int(count)), space);
    if (!part) return false;
    for (int64_t r = 0; r < count; ++r)
        std::memcpy(canvas.scanLine(int(at + r)), part->constScanLine(int(r)), size_t(width) * 4);
    return true;
}

std::optional<QImage> copyRows(const QImage& picture, int64_t from, int64_t count) {
    if (count <= 0 || picture.isNull() || from < 0 || from + count > picture.height()) return std::nullopt;
    const QColorSpace space = eightBitSpace(picture);
    QImage out = eightBitCanvas(picture.width(), int(count));
    if (out.isNull() || !drawRows(picture, from, count, space, out, 0)) return std::nullopt;
    out.setColorSpace(space);
    return out;
}

std::optional<QImage> eightBitPixels(const QImage& picture, const QColorSpace& space) {
    if (picture.isNull()) return std::nullopt;
    // Both format and space must match for the pixels to be shared; otherwise every row is copied.
    if (picture.format() == QImage::Format_RGBA8888_Premultiplied && picture.colorSpace() == space) return picture;
    auto out = copyRows(picture, 0, picture.height());
    if (out && out->colorSpace() != space) out->setColorSpace(space);
    return out;
}

}  // namespace scroll
