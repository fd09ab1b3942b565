#include "platform/image.h"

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
    const QRect r = rect.intersected(picture.rect());
    if (r.isEmpty()) return {};
    return picture.copy(r);
}

namespace {

std::vector<float> kernel(double sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-(i * i) / (2.0 * sigma * sigma));
        k[i + radius] = float(v);
        sum += v;
    }
    for (float& v : k) v = float(v / sum);
    return k;
}

// One pass over rows (horizontal) of 4-channel float data, edges clamped.
void blurPass(const std::vector<float>& src, std::vector<float>& dst, int w, int h, const std::vector<float>& k,
              bool horizontal) {
    const int radius = int(k.size() / 2);
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    std::vector<float> line(size_t(len + 2 * radius) * 4);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> size_t {
            return horizontal ? (size_t(l) * w + i) * 4 : (size_t(i) * w + l) * 4;
        };
        for (int i = -radius; i < len + radius; ++i) {
            const int c = std::clamp(i, 0, len - 1);
            const size_t s = at(c);
            float* d = &line[size_t(i + radius) * 4];
            d[0] = src[s]; d[1] = src[s + 1]; d[2] = src[s + 2]; d[3] = src[s + 3];
        }
        for (int i = 0; i < len; ++i) {
            float acc[4] = {0, 0, 0, 0};
            const float* p = &line[size_t(i) * 4];
            for (size_t j = 0; j < k.size(); ++j, p += 4) {
                const float kv = k[j];
                acc[0] += p[0] * kv; acc[1] += p[1] * kv; acc[2] += p[2] * kv; acc[3] += p[3] * kv;
            }
            const size_t o = at(i);
            dst[o] = acc[0]; dst[o + 1] = acc[1]; dst[o + 2] = acc[2]; dst[o + 3] = acc[3];
        }
    }
}

}  // namespace

QImage gaussianBlur(const QImage& picture, double sigma) {
    if (picture.isNull()) return {};
    QImage src = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (sigma <= 0) return src;
    const int w = src.width(), h = src.height();
    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        const uchar* row = src.constScanLine(y);
        for (int x = 0; x < w * 4; ++x) a[size_t(y) * w * 4 + x] = row[x];
    }
    const auto k = kernel(sigma);
    blurPass(a, b, w, h, k, true);
    blurPass(b, a, w, h, k, false);
    QImage out(w, h, QImage::Format_RGBA8888_Premultiplied);
    out.setColorSpace(src.colorSpace());
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        const float* p = &a[size_t(y) * w * 4];
        for (int x = 0; x < w; ++x, p += 4, row += 4) {
            const float alpha = std::clamp(p[3], 0.f, 255.f);
            row[3] = uchar(std::lround(alpha));
            for (int c = 0; c < 3; ++c) row[c] = uchar(std::lround(std::clamp(p[c], 0.f, float(row[3]))));
        }
    }
    return out;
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
