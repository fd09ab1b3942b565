/*
 * Creates, crops, scales, turns, encodes and decodes pictures, and describes their colour format.
 * Failure comes back as a null image or an empty optional, so callers must test the result.
 * forDisplay() decides whether reduce() is worth running, both PNG encoders can end in writePng(),
 * and both decoders share readUpright(). The code here keeps no state between calls.
 */
#include "platform/image.h"

#include "platform/blur.h"
#include "platform/png_writer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace platform::image {

QImage bitmap(int width, int height, bool deviceRGB) {
    // A side of 0 or less gives a null image, as does a failed allocation; the next line hands
    // either back unfilled.
    QImage img(std::max(width, 0), std::max(height, 0), QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return img;
    // QImage leaves new pixels uninitialised, so without the fill they would hold whatever was in
    // memory.
    img.fill(Qt::transparent);
    if (!deviceRGB) img.setColorSpace(QColorSpace::SRgb);
    return img;
}

QImage crop(const QImage& picture, const QRect& rect) {
    // A rectangle of negative size holds nothing (intersected() would flip it).
    if (rect.width() <= 0 || rect.height() <= 0) return {};
    // For a 100x80 picture, a 20x20 rectangle at (90, 70) is clipped to 10x10. Without clipping,
    // copy() would return the full 20x20 with blank pixels beyond the border.
    const QRect r = rect.intersected(picture.rect());
    if (r.isEmpty()) return {};
    return picture.copy(r);
}

QImage gaussianBlur(const QImage& picture, double sigma) { return blur::gaussian(picture, sigma); }

QImage reduce(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return {};
    // Qt's smooth scaling shrinks by averaging every source pixel an output
    // pixel covers (within one level of the exact mean, see the tests), and
    // is many times faster than a plain two-pass average. Premultiplied, so
    // transparent pixels lend no colour to their neighbours.
    const QImage::Format f = picture.format();
    // RGB32 has no alpha to weigh and the other format is premultiplied already, so both skip the
    // conversion.
    const QImage src = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return {};
    // Only tags the result with the source's colour space; pixel values do not change.
    out.setColorSpace(picture.colorSpace());
    return out;
}

QImage forDisplay(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return picture;
    // For a 100x100 target, a 200x200 picture is returned as it is, while a 300x150 one is
    // reduced, since one axis beyond the factor is enough.
    if (picture.width() <= 2 * size.width() && picture.height() <= 2 * size.height()) return picture;
    return reduce(picture, size);
}

QImage rotate90(const QImage& picture, bool clockwise) {
    if (picture.isNull()) return {};
    QTransform t;
    // Positive angles turn clockwise here because y points down.
    t.rotate(clockwise ? 90 : -90);
    // transformed() with a pure quarter turn copies pixels exactly.
    return picture.transformed(t, Qt::FastTransformation);
}

namespace {

std::optional<QByteArray> writePng(const QImage& picture, std::optional<double> dpi, int quality) {
    if (picture.isNull()) return std::nullopt;
    // The copy shares its pixels until the resolution is set, which detaches it, so the caller's
    // picture keeps its own resolution.
    QImage img = picture;
    if (dpi) {
        // PNG stores whole dots per metre and an inch is 0.0254 m: 72 dpi gives 2834.6, rounded to
        // 2835.
        const int dpm = int(std::lround(*dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A negative quality leaves the writer at its default.
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(img)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<QByteArray> encodePng(const QImage& picture, std::optional<double> dpi) {
    // None from the striped writer is not final: the picture then goes to Qt's writer, and only
    // that result counts as failure.
    if (auto fast = writeStripedPng(picture, dpi)) return fast;
    // Deeper or indexed pictures keep their format through Qt's writer.
    return writePng(picture, dpi, -1);
}

std::optional<QByteArray> encodePngQtDefault(const QImage& picture, std::optional<double> dpi) {
    return writePng(picture, dpi, -1);
}

namespace {
std::optional<QImage> readUpright(QImageReader& reader) {
    // Must come before read(), which applies the orientation while producing the image.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    return img;
}
}  // namespace

std::optional<QImage> decodeUpright(const QString& path) {
    QImageReader reader(path);
    return readUpright(reader);
}

std::optional<QImage> decodeUpright(const QByteArray& bytes) {
    // Declared before the reader, which keeps only a pointer to it, so the buffer is destroyed
    // last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readUpright(reader);
}

ColorInfo colorInfo(const QImage& picture) {
    ColorInfo info;
    const QPixelFormat pf = picture.pixelFormat();
    switch (picture.format()) {
    case QImage::Format_RGBX64: case QImage::Format_RGBA64: case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        info.bitsPerComponent = 16; break;
    case QImage::Format_RGBX16FPx4: case QImage::Format_RGBA16FPx4: case QImage::Format_RGBA16FPx4_Premultiplied:
        // Floating-point samples can hold values outside 0 to 1, hence the extended range.
        info.bitsPerComponent = 16; info.extendedRange = true; break;
    case QImage::Format_RGBX32FPx4: case QImage::Format_RGBA32FPx4: case QImage::Format_RGBA32FPx4_Premultiplied:
        info.bitsPerComponent = 32; info.extendedRange = true; break;
    default:
        // A gray pixel is a single sample, so its bits per pixel are its bits per component:
        // Grayscale8 gives 8.
        info.bitsPerComponent = pf.colorModel() == QPixelFormat::Grayscale ? pf.bitsPerPixel() : 8;
    }
    if (pf.colorModel() == QPixelFormat::Grayscale) info.model = ColorModel::gray;
    else if (pf.colorModel() == QPixelFormat::RGB || pf.colorModel() == QPixelFormat::BGR) info.model = ColorModel::rgb;
    else if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono) info.model = ColorModel::other;
    const QColorSpace cs = picture.colorSpace();
    // An invalid colour space means the picture carries no tag, as bitmap() leaves it when
    // deviceRGB is true.
    if (!cs.isValid()) info.name = "device RGB";
    else if (cs == QColorSpace(QColorSpace::SRgb)) info.name = "sRGB";
    else if (cs == QColorSpace(QColorSpace::DisplayP3)) info.name = "Display P3";
    else info.name = cs.description().isEmpty() ? QStringLiteral("other") : cs.description();
    return info;
}

}  // namespace platform::image
