#include "scroll/eight_bit.h"

#include "platform/image.h"

namespace scroll {

namespace {

using platform::image::ColorModel;

bool deep(const platform::image::ColorInfo& info) { return info.extendedRange || info.bitsPerComponent > 8; }

}  // namespace

QColorSpace eightBitSpace(const QImage& picture) {
    const auto info = platform::image::colorInfo(picture);
    const QColorSpace own = picture.colorSpace();
    if (own.isValid() && info.model == ColorModel::rgb) {
        if (!deep(info)) return own;
        return QColorSpace(info.name.contains("P3") ? QColorSpace::DisplayP3 : QColorSpace::SRgb);
    }
    return QColorSpace(QColorSpace::SRgb);
}

std::optional<QImage> eightBitPixels(QImage picture, const QColorSpace& space) {
    if (picture.isNull()) return std::nullopt;
    const QColorSpace own = picture.colorSpace();
    const bool deeper = deep(platform::image::colorInfo(picture));
    QImage out = std::move(picture);
    // Deeper pictures are matched into the target space before they are
    // narrowed, so that wide-gamut and extended values are not just clipped.
    if (deeper && own.isValid() && own != space) {
        out = out.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
        out.convertToColorSpace(space);
    }
    if (out.format() != QImage::Format_RGBA8888_Premultiplied)
        out = out.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    if (out.colorSpace() != space) out.setColorSpace(space);
    return out;
}

std::optional<QImage> copyRows(const QImage& picture, int64_t from, int64_t count) {
    if (count <= 0 || picture.isNull() || from < 0 || from + count > picture.height()) return std::nullopt;
    QImage cut = picture.copy(0, int(from), picture.width(), int(count));
    if (cut.isNull()) return std::nullopt;
    return eightBitPixels(std::move(cut), eightBitSpace(picture));
}

}  // namespace scroll
