#pragma once
// Picture services on Qt. A picture is a QImage passed by value and never
// changed in place; every operation here returns a new one.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

namespace platform::image {

enum class ColorModel { rgb, gray, other };

struct ColorInfo {
    ColorModel model = ColorModel::rgb;
    QString name;            // "sRGB", "Display P3", "device RGB", …
    bool extendedRange = false;
    int bitsPerComponent = 8;
};

// An RGBA 8-bit premultiplied bitmap, transparent, in sRGB (or device RGB).
QImage bitmap(int width, int height, bool deviceRGB = false);

// The part of a picture inside an integral pixel rectangle (clipped to it);
// a null image when nothing is left.
QImage crop(const QImage& picture, const QRect& rect);

// Gaussian blur with edges clamped (pixels beyond the border repeat the
// border), cropped back to the picture's own size.
QImage gaussianBlur(const QImage& picture, double sigma);

// The picture shrunk to `size` pixels by area averaging: each new pixel is
// the mean of the source area it covers (premultiplied, so edges of
// translucent pictures keep their colour). Small text stays legible where
// one bilinear pass drops whole strokes. Any format in, premultiplied RGBA
// out; a null image for an empty size.
QImage reduce(const QImage& picture, QSize size);
// The picture as drawn into `size` device pixels: reduced when it shrinks
// by more than 2 on either axis, else the picture itself (a painter's
// smooth transform serves small factors).
QImage forDisplay(const QImage& picture, QSize size);

// A quarter turn; clockwise when `clockwise`.
QImage rotate90(const QImage& picture, bool clockwise);

// PNG bytes in memory with optional DPI in both directions; none on failure.
// Faster than Qt's default writer at nearly the same size.
std::optional<QByteArray> encodePng(const QImage& picture, std::optional<double> dpi = std::nullopt);
// Qt's own writer at its defaults, kept for comparison.
std::optional<QByteArray> encodePngQtDefault(const QImage& picture, std::optional<double> dpi = std::nullopt);

// The picture upright (orientation tag applied) at full size; none when the
// file cannot be read as a picture.
std::optional<QImage> decodeUpright(const QString& path);
std::optional<QImage> decodeUpright(const QByteArray& bytes);

ColorInfo colorInfo(const QImage& picture);

}  // namespace platform::image
