#include "platform/blur.h"

#include <QColorSpace>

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

// A layer's shadow mask: its alpha drawn a second time at 1/k resolution
// (a wide Gaussian leaves nothing that the reduction would lose), padded by
// the blur's reach and blurred. Sampled bilinearly in device pixels.
struct SoftAlpha {
    std::vector<uint8_t> a;
    int w = 0, h = 0, k = 1;
    QPointF origin;  // device position of the mask's first cell
};

SoftAlpha softAlpha(const std::function<void(QPainter&)>& paint, const QPainter& p, const QTransform& toDevice,
                    const QRect& area, double sigma, int reach) {
    SoftAlpha s;
    s.k = sigma > 6 ? int(sigma / 3) : 1;
    const int k = s.k;
    const int pad = (reach + k - 1) / k;
    s.w = (area.width() + k - 1) / k + 2 * pad;
    s.h = (area.height() + k - 1) / k + 2 * pad;
    s.origin = QPointF(area.x() - pad * k, area.y() - pad * k);
    QImage mask = transparentLayer(QSize(s.w, s.h));
    if (mask.isNull()) return {};
    {
        QPainter mp(&mask);
        mp.setRenderHints(p.renderHints() | QPainter::Antialiasing);
        mp.setClipRect(QRectF(pad, pad, s.w - 2 * pad, s.h - 2 * pad));
        mp.setWorldTransform(toDevice * QTransform::fromTranslate(-s.origin.x(), -s.origin.y()) *
                             QTransform::fromScale(1.0 / k, 1.0 / k));
        paint(mp);
    }
    s.a.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < s.w; ++x) s.a[size_t(y) * s.w + x] = uint8_t(qAlpha(row[x]));
    }
    std::vector<uint8_t> scratch(s.a.size());
    blurPlane({s.a.data(), s.w, s.h, 1, s.w}, {scratch.data(), s.w, s.h, 1, s.w}, sigma / k);
    return s;
}

// Whether every pixel of `r` (layer coordinates) is opaque: the layer then
// hides whatever shadow lies under it.
bool opaque(const QImage& layer, const QRect& r) {
    if (!layer.rect().contains(r)) return false;
    uint32_t all = 0xFFFFFFFFu;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(layer.constScanLine(y)) + r.left();
        for (int x = 0; x < r.width(); ++x) all &= row[x];
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

// Draws the shadow in tiles (device pixels), leaving out tiles that the
// opaque layer will cover anyway: a large shape costs only its rim.
void drawShadow(QPainter& p, const SoftAlpha& soft, const QImage& layer, QPoint layerAt, const Shadow& shadow,
                bool layerHides) {
    if (soft.a.empty()) return;
    const QRect extent =
        QRectF(soft.origin + shadow.offset, QSizeF(soft.w * soft.k, soft.h * soft.k)).toAlignedRect();
    const QRgb c = shadow.color.rgba();
    const float ca = qAlpha(c) / 255.f;
    constexpr int kTile = 64;
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    // Mask coordinate of a device pixel centre, clamped, as index and weight.
    auto cell = [&](double device, double origin, int n, int& i0, int& i1, float& t) {
        const double u = std::clamp((device - origin) / soft.k - 0.5, 0.0, double(n - 1));
        i0 = int(u);
        i1 = std::min(i0 + 1, n - 1);
        t = float(u - i0);
    };
    int cols0[kTile], cols1[kTile];
    float colT[kTile];
    for (int ty = extent.top(); ty <= extent.bottom(); ty += kTile) {
        for (int tx = extent.left(); tx <= extent.right(); tx += kTile) {
            const QRect t = QRect(tx, ty, kTile, kTile) & extent;
            if (layerHides && opaque(layer, t.translated(-layerAt))) continue;
            for (int x = 0; x < t.width(); ++x)
                cell(t.left() + x + 0.5 - shadow.offset.x(), soft.origin.x(), soft.w, cols0[x], cols1[x], colT[x]);
            for (int y = 0; y < t.height(); ++y) {
                int r0, r1;
                float fv;
                cell(t.top() + y + 0.5 - shadow.offset.y(), soft.origin.y(), soft.h, r0, r1, fv);
                const uint8_t* top = &soft.a[size_t(r0) * soft.w];
                const uint8_t* bottom = &soft.a[size_t(r1) * soft.w];
                QRgb* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0; x < t.width(); ++x) {
                    const float a0 = top[cols0[x]] + (top[cols1[x]] - top[cols0[x]]) * colT[x];
                    const float a1 = bottom[cols0[x]] + (bottom[cols1[x]] - bottom[cols0[x]]) * colT[x];
                    const int a = int((a0 + (a1 - a0) * fv) * ca + 0.5f);
                    out[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
                }
            }
            p.drawImage(t.topLeft(), tile, QRect(QPoint(0, 0), t.size()));
        }
    }
}

}  // namespace

QImage transparentLayer(const QSize& size) {
    if (size.isEmpty()) return {};
    const qsizetype stride = qsizetype(size.width()) * 4;
    void* data = std::calloc(size_t(stride) * size.height(), 1);
    if (!data) return {};
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride,
                  QImage::Format_ARGB32_Premultiplied, [](void* d) { std::free(d); }, data);
}

QImage gaussian(const QImage& picture, double sigma) {
    if (picture.isNull()) return {};
    QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0) return img;
    // A wide blur runs on a reduced copy and is enlarged smoothly again.
    const int k = sigma > 6 ? int(sigma / 3) : 1;
    const QSize full = img.size();
    if (k > 1 && full.width() >= 2 * k && full.height() >= 2 * k)
        img = img.scaled(full / k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage scratch(img.size(), img.format());
    if (scratch.isNull()) return {};
    const double s = sigma * img.width() / full.width();
    // All four channels get the same filter, so their order does not matter.
    blurPlane({img.bits(), img.width(), img.height(), 4, img.bytesPerLine()},
              {scratch.bits(), scratch.width(), scratch.height(), 4, scratch.bytesPerLine()}, s);
    if (img.size() != full) img = img.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    img.setColorSpace(picture.colorSpace());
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

    QImage layer = transparentLayer(area.size());
    if (layer.isNull()) return;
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
        const bool layerHides = mode == QPainter::CompositionMode_SourceOver && p.opacity() >= 1;
        const SoftAlpha soft = softAlpha(paint, p, toDevice, area, sigma, reach);
        drawShadow(p, soft, layer, area.topLeft(), *shadow, layerHides);
    }
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

}  // namespace platform::blur
