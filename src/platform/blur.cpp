#include "platform/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::blur {
namespace {

// Radii of three box filters whose combined variance matches sigma²
// (widths w and w + 2, as many of each as keeps the variance closest).
std::vector<int> boxRadii(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = std::clamp(int(std::lround(mIdeal)), 0, n);
    std::vector<int> radii;
    for (int i = 0; i < n; ++i) radii.push_back(((i < m ? wl : wu) - 1) / 2);
    return radii;
}

// Interleaved 8-bit planes of `ch` channels, rows `stride` bytes apart.
struct Plane {
    uint8_t* data;
    int width, height, ch;
    ptrdiff_t stride;
    uint8_t* row(int y) const { return data + ptrdiff_t(y) * stride; }
};

struct Divider {
    uint64_t inv;
    explicit Divider(int d) : inv(((uint64_t(1) << 32) + d / 2) / d) {}
    uint8_t operator()(uint32_t sum) const { return uint8_t(std::min<uint64_t>((sum * inv + (uint64_t(1) << 31)) >> 32, 255)); }
};

void boxHorizontal(const Plane& p, int r, std::vector<uint8_t>& line) {
    if (r <= 0 || p.width == 0) return;
    const int ch = p.ch, w = p.width;
    line.resize(size_t(w + 2 * r) * ch);
    const Divider div(2 * r + 1);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = p.row(y);
        for (int i = 0; i < r; ++i) {
            std::memcpy(&line[size_t(i) * ch], row, ch);
            std::memcpy(&line[size_t(w + r + i) * ch], row + size_t(w - 1) * ch, ch);
        }
        std::memcpy(&line[size_t(r) * ch], row, size_t(w) * ch);
        for (int c = 0; c < ch; ++c) {
            uint32_t sum = 0;
            for (int j = 0; j < 2 * r + 1; ++j) sum += line[size_t(j) * ch + c];
            row[c] = div(sum);
            for (int x = 1; x < w; ++x) {
                sum += line[size_t(x + 2 * r) * ch + c];
                sum -= line[size_t(x - 1) * ch + c];
                row[size_t(x) * ch + c] = div(sum);
            }
        }
    }
}

// Column sums slide down the rows; the result goes to `out`, since the rows
// leaving the window must still hold their old values.
void boxVertical(const Plane& src, const Plane& out, int r) {
    const int h = src.height;
    const size_t n = size_t(src.width) * src.ch;
    std::vector<uint32_t> acc(n, 0);
    const Divider div(2 * r + 1);
    auto clampRow = [&](int y) { return src.row(std::clamp(y, 0, h - 1)); };
    for (int j = -r; j <= r; ++j) {
        const uint8_t* s = clampRow(j);
        for (size_t i = 0; i < n; ++i) acc[i] += s[i];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* o = out.row(y);
        for (size_t i = 0; i < n; ++i) o[i] = div(acc[i]);
        const uint8_t* add = clampRow(y + r + 1);
        const uint8_t* sub = clampRow(y - r);
        for (size_t i = 0; i < n; ++i) acc[i] += uint32_t(add[i]) - sub[i];
    }
}

// Blurs `p` in place; `scratch` has the same geometry.
void blurPlane(const Plane& p, const Plane& scratch, double sigma) {
    if (sigma <= 0 || p.width == 0 || p.height == 0) return;
    const auto radii = boxRadii(sigma);
    std::vector<uint8_t> line;
    for (int r : radii) boxHorizontal(p, r, line);
    const Plane* from = &p;
    const Plane* to = &scratch;
    int passes = 0;
    for (int r : radii) {
        if (r <= 0) continue;
        boxVertical(*from, *to, r);
        std::swap(from, to);
        ++passes;
    }
    if (passes % 2 == 1)
        for (int y = 0; y < p.height; ++y) std::memcpy(p.row(y), scratch.row(y), size_t(p.width) * p.ch);
}

// A one-channel blur; large sigmas run on a reduced copy, since a wide
// Gaussian leaves nothing that the reduction would lose.
std::vector<uint8_t> blurAlpha(std::vector<uint8_t> a, int w, int h, double sigma) {
    const int k = sigma > 6 ? int(sigma / 3) : 1;
    if (k == 1) {
        std::vector<uint8_t> scratch(a.size());
        blurPlane({a.data(), w, h, 1, w}, {scratch.data(), w, h, 1, w}, sigma);
        return a;
    }
    const int lw = (w + k - 1) / k, lh = (h + k - 1) / k;
    std::vector<uint8_t> low(size_t(lw) * lh), scratch(low.size());
    std::vector<uint32_t> sums(static_cast<size_t>(lw));
    for (int ly = 0; ly < lh; ++ly) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = ly * k, y1 = std::min(h, y0 + k);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) sums[x / k] += a[size_t(y) * w + x];
        for (int lx = 0; lx < lw; ++lx) {
            const int cells = (std::min(w, lx * k + k) - lx * k) * (y1 - y0);
            low[size_t(ly) * lw + lx] = uint8_t((sums[lx] + cells / 2) / cells);
        }
    }
    blurPlane({low.data(), lw, lh, 1, lw}, {scratch.data(), lw, lh, 1, lw}, sigma / k);
    // Bilinear enlargement back to full size, rows first.
    auto sample = [k](int x, int n, int& i0, int& i1, float& t) {
        const float s = std::clamp((x + 0.5f) / k - 0.5f, 0.f, float(n - 1));
        i0 = int(s);
        i1 = std::min(i0 + 1, n - 1);
        t = s - i0;
    };
    std::vector<float> wide(size_t(w) * lh);
    for (int x = 0; x < w; ++x) {
        int i0, i1;
        float t;
        sample(x, lw, i0, i1, t);
        for (int ly = 0; ly < lh; ++ly)
            wide[size_t(ly) * w + x] = low[size_t(ly) * lw + i0] * (1 - t) + low[size_t(ly) * lw + i1] * t;
    }
    for (int y = 0; y < h; ++y) {
        int i0, i1;
        float t;
        sample(y, lh, i0, i1, t);
        const float* r0 = &wide[size_t(i0) * w];
        const float* r1 = &wide[size_t(i1) * w];
        uint8_t* o = &a[size_t(y) * w];
        for (int x = 0; x < w; ++x) o[x] = uint8_t(r0[x] * (1 - t) + r1[x] * t + 0.5f);
    }
    return a;
}

// The layer's shadow: its alpha, padded by the blur's reach, blurred and
// tinted. `pad` is that reach in pixels.
QImage shadowOf(const QImage& layer, double sigma, const QColor& color, int pad) {
    const int w = layer.width() + 2 * pad, h = layer.height() + 2 * pad;
    std::vector<uint8_t> alpha(size_t(w) * h, 0);
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        uint8_t* o = &alpha[size_t(y + pad) * w + pad];
        for (int x = 0; x < layer.width(); ++x) o[x] = uint8_t(qAlpha(s[x]));
    }
    alpha = blurAlpha(std::move(alpha), w, h, sigma);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const QRgb c = color.rgba();
    const uint32_t ca = qAlpha(c);
    for (int y = 0; y < h; ++y) {
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uint8_t* a = &alpha[size_t(y) * w];
        for (int x = 0; x < w; ++x) o[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), (a[x] * ca + 127) / 255));
    }
    return out;
}

}  // namespace

QImage gaussian(const QImage& picture, double sigma) {
    if (picture.isNull()) return {};
    QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0) return img;
    QImage scratch(img.size(), img.format());
    if (scratch.isNull()) return {};
    // All four channels get the same filter, so their order does not matter.
    blurPlane({img.bits(), img.width(), img.height(), 4, img.bytesPerLine()},
              {scratch.bits(), scratch.width(), scratch.height(), 4, scratch.bytesPerLine()}, sigma);
    return img;
}

void paintLayer(QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint, double opacity,
                QPainter::CompositionMode mode, const std::optional<Shadow>& shadow) {
    const QPaintDevice* dev = p.device();
    if (!dev) return;
    const QTransform toDevice = p.deviceTransform();
    // What the device adds beyond the world transform (its pixel ratio).
    const QTransform ratio = p.worldTransform().inverted() * toDevice;
    QRectF target = ratio.mapRect(QRectF(0, 0, dev->width(), dev->height()));
    if (p.hasClipping()) target &= toDevice.mapRect(p.clipBoundingRect());
    const double sigma = shadow ? shadow->blur / 2 : 0;
    const int reach = shadow ? int(std::ceil(3 * sigma)) + 1 : 0;
    QRectF visible = target;
    if (shadow) visible |= target.translated(-shadow->offset).adjusted(-reach, -reach, reach, reach);
    const QRect area = (toDevice.mapRect(bounds) & visible).toAlignedRect();
    if (area.isEmpty()) return;

    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.setWorldTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        paint(lp);
    }
    p.save();
    p.setWorldTransform(ratio.inverted());
    p.setOpacity(p.opacity() * opacity);
    p.setCompositionMode(mode);
    if (shadow && shadow->color.alpha() > 0) {
        const QImage s = shadowOf(layer, sigma, shadow->color, reach);
        p.drawImage(QPointF(area.topLeft()) + shadow->offset - QPointF(reach, reach), s);
    }
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

}  // namespace platform::blur
