#include "platform/image.h"

#include "platform/blur.h"
#include "platform/png_writer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::image {

QImage bitmap(int width, int height, bool deviceRGB) {
    QImage img(std::max(width, 0), std::max(height, 0), QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return img;
    img.fill(Qt::transparent);
    if (!deviceRGB) img.setColorSpace(QColorSpace::SRgb);
    return img;
}

QImage crop(const QImage& picture, const QRect& rect) {
    // A rectangle of negative size holds nothing (intersected() would flip it).
    if (rect.width() <= 0 || rect.height() <= 0) return {};
    const QRect r = rect.intersected(picture.rect());
    if (r.isEmpty()) return {};
    return picture.copy(r);
}

QImage gaussianBlur(const QImage& picture, double sigma) { return blur::gaussian(picture, sigma); }

namespace {

// One axis of an area-averaging reduction: for each output index, the
// source indices it covers and the share of each.
struct Tap {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Tap> taps(int from, int to) {
    std::vector<Tap> out(size_t(std::max(to, 0)));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * step, b = std::min(double(from), (i + 1) * step);
        const int first = int(std::floor(a)), last = std::min(from - 1, int(std::ceil(b)) - 1);
        Tap& t = out[size_t(i)];
        t.first = first;
        for (int k = first; k <= last; ++k) {
            const double cover = std::min(b, k + 1.0) - std::max(a, double(k));
            t.weights.push_back(float(cover / step));
        }
    }
    return out;
}

}  // namespace

QImage reduce(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return {};
    const QImage src = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = size.width(), h = size.height();
    const std::vector<Tap> xs = taps(src.width(), w), ys = taps(src.height(), h);
    // Columns first into a float row buffer per source row, then rows.
    std::vector<float> narrow(size_t(w) * 4 * size_t(src.height()));
    for (int y = 0; y < src.height(); ++y) {
        const uchar* line = src.constScanLine(y);
        float* out = &narrow[size_t(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const Tap& t = xs[size_t(x)];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const uchar* px = line + size_t(t.first + int(k)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += px[c] * t.weights[k];
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
        }
    }
    QImage dst(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (dst.isNull()) return {};
    dst.setColorSpace(picture.colorSpace());
    std::vector<float> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        const Tap& t = ys[size_t(y)];
        std::fill(acc.begin(), acc.end(), 0.f);
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float* row = &narrow[size_t(t.first + int(k)) * w * 4];
            const float wt = t.weights[k];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += row[i] * wt;
        }
        uchar* out = dst.scanLine(y);
        for (size_t i = 0; i < acc.size(); ++i) out[i] = uchar(std::clamp(std::lround(acc[i]), 0l, 255l));
    }
    return dst;
}

QImage forDisplay(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) return picture;
    if (picture.width() <= 2 * size.width() && picture.height() <= 2 * size.height()) return picture;
    return reduce(picture, size);
}

QImage rotate90(const QImage& picture, bool clockwise) {
    if (picture.isNull()) return {};
    QTransform t;
    t.rotate(clockwise ? 90 : -90);
    // transformed() with a pure quarter turn copies pixels exactly.
    return picture.transformed(t, Qt::FastTransformation);
}

namespace {

std::optional<QByteArray> writePng(const QImage& picture, std::optional<double> dpi, int quality) {
    if (picture.isNull()) return std::nullopt;
    QImage img = picture;
    if (dpi) {
        const int dpm = int(std::lround(*dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(img)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<QByteArray> encodePng(const QImage& picture, std::optional<double> dpi) {
    if (auto fast = writeStripedPng(picture, dpi)) return fast;
    // Deeper or indexed pictures keep their format through Qt's writer.
    return writePng(picture, dpi, -1);
}

std::optional<QByteArray> encodePngQtDefault(const QImage& picture, std::optional<double> dpi) {
    return writePng(picture, dpi, -1);
}

namespace {
std::optional<QImage> readUpright(QImageReader& reader) {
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
        info.bitsPerComponent = 16; info.extendedRange = true; break;
    case QImage::Format_RGBX32FPx4: case QImage::Format_RGBA32FPx4: case QImage::Format_RGBA32FPx4_Premultiplied:
        info.bitsPerComponent = 32; info.extendedRange = true; break;
    default:
        info.bitsPerComponent = pf.colorModel() == QPixelFormat::Grayscale ? pf.bitsPerPixel() : 8;
    }
    if (pf.colorModel() == QPixelFormat::Grayscale) info.model = ColorModel::gray;
    else if (pf.colorModel() == QPixelFormat::RGB || pf.colorModel() == QPixelFormat::BGR) info.model = ColorModel::rgb;
    else if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono) info.model = ColorModel::other;
    const QColorSpace cs = picture.colorSpace();
    if (!cs.isValid()) info.name = "device RGB";
    else if (cs == QColorSpace(QColorSpace::SRgb)) info.name = "sRGB";
    else if (cs == QColorSpace(QColorSpace::DisplayP3)) info.name = "Display P3";
    else info.name = cs.description().isEmpty() ? QStringLiteral("other") : cs.description();
    return info;
}

}  // namespace platform::image
