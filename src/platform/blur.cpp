/*
 * Blurs pictures and paints layers and soft shadows through premultiplied ARGB images. Box filters
 * stand in for the Gaussian, and a wide sigma runs on a reduced copy that is scaled up again. For
 * a layer, place() finds the device pixels that matter, the caller's paint function draws into a
 * transparent image of that area, and the image goes back through a painter set to device pixels.
 * For a shadow, softAlpha() runs paint into a small alpha mask that drawShadow() colours tile by
 * tile. A layer with a shadow therefore runs paint twice, and both runs must draw the same thing.
 */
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
    // Both widths must be odd, so that each box is centred on a pixel and the picture does not
    // shift.
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    // Sigma 2 gives an ideal width of about 4.1, so wl is 3 and wu 5; mIdeal is 1.5, m rounds to
    // 2, and the radii are 1, 1 and 2. A very small sigma gives radii of 0, which the passes skip.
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

// Divides window sums by multiplying: inv is 2^32 / d rounded, and adding 2^31 before the shift
// rounds the quotient to nearest. With d = 3 a sum of 5 gives 2. The product is formed in 64 bits
// because it exceeds 32.
struct Divider {
    uint64_t inv;
    explicit Divider(int d) : inv(((uint64_t(1) << 32) + d / 2) / d) {}
    uint8_t operator()(uint32_t sum) const { return uint8_t(std::min<uint64_t>((sum * inv + (uint64_t(1) << 31)) >> 32, 255)); }
};

// Replaces each pixel by the mean of the 2r + 1 around it, in place. The sums read from `line`, a
// copy of the row with its end pixels repeated r times on either side, so overwriting the row
// disturbs nothing and the edges need no special case. The caller keeps `line` between passes to
// reuse its memory.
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
                // The window for x spans cells x to x + 2r of `line`, which are source pixels x -
                // r to x + r.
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
    // Start with the window of row 0; rows above the picture count as copies of the first row.
    for (int j = -r; j <= r; ++j) {
        const uint8_t* s = clampRow(j);
        for (size_t i = 0; i < n; ++i) acc[i] += s[i];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* o = out.row(y);
        for (size_t i = 0; i < n; ++i) o[i] = div(acc[i]);
        const uint8_t* add = clampRow(y + r + 1);
        const uint8_t* sub = clampRow(y - r);
        // The difference may wrap below zero, but unsigned arithmetic brings the sum back to its
        // true value.
        for (size_t i = 0; i < n; ++i) acc[i] += uint32_t(add[i]) - sub[i];
    }
}

// Blurs `p` in place; `scratch` has the same geometry.
void blurPlane(const Plane& p, const Plane& scratch, double sigma) {
    if (sigma <= 0 || p.width == 0 || p.height == 0) return;
    const auto radii = boxRadii(sigma);
    std::vector<uint8_t> line;
    // Horizontal passes work in place, while vertical ones alternate between `p` and `scratch`.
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
    // After an odd number of vertical passes the result lies in `scratch`; three passes end there,
    // two end in `p`.
    if (passes % 2 == 1)
        for (int y = 0; y < p.height; ++y) std::memcpy(p.row(y), scratch.row(y), size_t(p.width) * p.ch);
}

// A layer's shadow mask: its alpha drawn a second time at 1/k resolution
// (a wide Gaussian leaves nothing that the reduction would lose), padded by
// the blur's reach and blurred. Sampled bilinearly in device pixels.
struct SoftAlpha {
    std::vector<uint8_t> a;
    std::vector<uint8_t> solid;  // before blurring: the content's coverage
    int w = 0, h = 0, k = 1;
    QPointF origin;  // device position of the mask's first cell
};

// Runs `paint` under the painter's own transform, moved to the mask's origin and shrunk by k, then
// keeps just the alpha. `area` and `reach` are in device pixels. Returns an empty mask when the
// image cannot be allocated, and drawShadow() then draws nothing.
SoftAlpha softAlpha(const std::function<void(QPainter&)>& paint, const QPainter& p, const QTransform& toDevice,
                    const QRect& area, double sigma, int reach) {
    SoftAlpha s;
    // Sigma 10 gives k = 3, so the mask is blurred with a sigma of about 3.3 cells.
    s.k = sigma > 6 ? int(sigma / 3) : 1;
    const int k = s.k;
    // Rounded up to whole cells, so the padding is never narrower than the reach.
    const int pad = (reach + k - 1) / k;
    s.w = (area.width() + k - 1) / k + 2 * pad;
    s.h = (area.height() + k - 1) / k + 2 * pad;
    s.origin = QPointF(area.x() - pad * k, area.y() - pad * k);
    QImage mask = transparentLayer(QSize(s.w, s.h));
    if (mask.isNull()) return {};
    {
        QPainter mp(&mask);
        mp.setRenderHints(p.renderHints() | QPainter::Antialiasing);
        // Keep the padding empty before the blur: it is room for the shadow to spread into, not
        // content.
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
    // The blur overwrites `a`, and covered() needs the sharp coverage, so copy it first.
    s.solid = s.a;
    std::vector<uint8_t> scratch(s.a.size());
    blurPlane({s.a.data(), s.w, s.h, 1, s.w}, {scratch.data(), s.w, s.h, 1, s.w}, sigma / k);
    return s;
}

// Whether the content covers the device rectangle `r` fully, judged from
// its reduced coverage with one cell of margin for edge rounding.
bool covered(const SoftAlpha& s, const QRect& r) {
    // right() and bottom() name the last pixel inside the rectangle, hence the + 1 on the far
    // sides before the margin cell is added.
    const int x0 = int(std::floor((r.left() - s.origin.x()) / s.k)) - 1;
    const int x1 = int(std::floor((r.right() + 1 - s.origin.x()) / s.k)) + 1;
    const int y0 = int(std::floor((r.top() - s.origin.y()) / s.k)) - 1;
    const int y1 = int(std::floor((r.bottom() + 1 - s.origin.y()) / s.k)) + 1;
    // Nothing is known about content beyond the mask, so a rectangle reaching past it counts as
    // uncovered.
    if (x0 < 0 || y0 < 0 || x1 >= s.w || y1 >= s.h) return false;
    for (int y = y0; y <= y1; ++y) {
        uint8_t all = 0xFF;
        // The AND of the bytes stays 0xFF only while every cell is fully opaque.
        for (int x = x0; x <= x1; ++x) all &= s.solid[size_t(y) * s.w + x];
        if (all != 0xFF) return false;
    }
    return true;
}

// Whether every pixel of `r` (layer coordinates) is opaque: the layer then
// hides whatever shadow lies under it.
bool opaque(const QImage& layer, const QRect& r) {
    // A tile partly outside the layer cannot be hidden by it, and this also keeps the reads below
    // within the image.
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
void drawShadow(QPainter& p, const SoftAlpha& soft, const Shadow& shadow, const std::function<bool(const QRect&)>& hidden) {
    if (soft.a.empty()) return;
    const QRect extent =
        QRectF(soft.origin + shadow.offset, QSizeF(soft.w * soft.k, soft.h * soft.k)).toAlignedRect();
    const QRgb c = shadow.color.rgba();
    const float ca = qAlpha(c) / 255.f;
    constexpr int kTile = 32;
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    // Mask coordinate of a device pixel centre, clamped, as index and weight.
    auto cell = [&](double device, double origin, int n, int& i0, int& i1, float& t) {
        // Cell centres sit at half cells. With k = 3 and origin 0, device 4.5 falls exactly on
        // cell 1, and 5.5 gives u = 1.33, a blend of cells 1 and 2 with weight 0.33.
        const double u = std::clamp((device - origin) / soft.k - 0.5, 0.0, double(n - 1));
        i0 = int(u);
        i1 = std::min(i0 + 1, n - 1);
        t = float(u - i0);
    };
    int cols0[kTile], cols1[kTile];
    float colT[kTile];
    for (int ty = extent.top(); ty <= extent.bottom(); ty += kTile) {
        for (int tx = extent.left(); tx <= extent.right(); tx += kTile) {
            // Tiles at the right and bottom are trimmed to the extent. The image is reused, and
            // just the part rewritten for this tile is drawn.
            const QRect t = QRect(tx, ty, kTile, kTile) & extent;
            if (hidden && hidden(t)) continue;
            // The tile lies where the shadow lands, so take the offset off again to find the
            // matching place in the mask. Columns are worked out once per tile and shared by its
            // rows.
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

QImage reduce(const QImage& picture, const QSize& size) {
    if (picture.isNull() || size.isEmpty()) return {};
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const int w = src.width(), h = src.height();
    std::vector<int> x0(size.width() + 1);
    // Source column where each new pixel starts. Reducing 10 columns to 4 gives 0, 2, 5, 7, 10, so
    // the pixels average 2, 3, 2 and 3 columns with no gap or overlap.
    for (int i = 0; i <= size.width(); ++i) x0[i] = int(int64_t(i) * w / size.width());
    std::vector<uint32_t> acc(size_t(size.width()) * 4);
    for (int oy = 0; oy < size.height(); ++oy) {
        const int y0 = int(int64_t(oy) * h / size.height());
        // At least one source row is read even when the new size is larger than the source.
        const int y1 = std::max(y0 + 1, int(int64_t(oy + 1) * h / size.height()));
        std::fill(acc.begin(), acc.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = src.constScanLine(y);
            for (int ox = 0; ox < size.width(); ++ox) {
                uint32_t* a = &acc[size_t(ox) * 4];
                for (int x = x0[ox]; x < std::max(x0[ox] + 1, x0[ox + 1]); ++x)
                    for (int c = 0; c < 4; ++c) a[c] += row[x * 4 + c];
            }
        }
        uint8_t* o = out.scanLine(oy);
        for (int ox = 0; ox < size.width(); ++ox) {
            // This must count the same pixels as the loops above, including the minimum of one per
            // axis, or the mean comes out wrong. Adding n / 2 rounds to nearest.
            const uint32_t n = uint32_t(std::max(1, x0[ox + 1] - x0[ox]) * (y1 - y0));
            for (int c = 0; c < 4; ++c) o[ox * 4 + c] = uint8_t((acc[size_t(ox) * 4 + c] + n / 2) / n);
        }
    }
    out.setColorSpace(picture.colorSpace());
    return out;
}

QImage enlarge(const QImage& picture, const QSize& size) {
    if (picture.isNull() || size.isEmpty()) return {};
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const int sw = src.width(), sh = src.height();
    struct Tap { int i0, i1; uint32_t t; };  // t in 1/256
    auto taps = [](int n, int from) {
        std::vector<Tap> v(n);
        for (int i = 0; i < n; ++i) {
            // Pixel centres are matched, not corners. Going from 2 to 4 pixels, u is 0, 0.25, 0.75
            // and 1 after clamping, so the outer pixels copy the source's edges.
            const double u = std::clamp((i + 0.5) * from / n - 0.5, 0.0, double(from - 1));
            const int i0 = int(u);
            v[i] = {i0, std::min(i0 + 1, from - 1), uint32_t(std::lround((u - i0) * 256))};
        }
        return v;
    };
    const auto cols = taps(size.width(), sw), rows = taps(size.height(), sh);
    std::vector<uint32_t> r0(size_t(size.width()) * 4), r1(r0.size());
    // Stretches one source row to the new width, leaving each channel scaled by 256; the vertical
    // blend adds another factor of 256, which the shift by 16 removes.
    auto widen = [&](int y, std::vector<uint32_t>& dst) {
        const uint8_t* row = src.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const Tap& t = cols[x];
            for (int c = 0; c < 4; ++c)
                dst[size_t(x) * 4 + c] = row[t.i0 * 4 + c] * (256 - t.t) + row[t.i1 * 4 + c] * t.t;
        }
    };
    // The source rows now held in r0 and r1, or -1 for none.
    int have0 = -1, have1 = -1;
    for (int y = 0; y < size.height(); ++y) {
        const Tap& t = rows[y];
        if (have0 != t.i0) {
            // Moving down, the old lower row usually becomes the upper one, so swap it in instead
            // of stretching it again; r1 then holds a stale row and is marked empty.
            if (have1 == t.i0) std::swap(r0, r1), have0 = t.i0, have1 = -1;
            else widen(t.i0, r0), have0 = t.i0;
        }
        if (have1 != t.i1) widen(t.i1, r1), have1 = t.i1;
        uint8_t* o = out.scanLine(y);
        // At most 255 * 65536 + 32768, which fits in 32 bits; the 32768 rounds to nearest.
        for (size_t i = 0; i < r0.size(); ++i) o[i] = uint8_t((r0[i] * (256 - t.t) + r1[i] * t.t + 32768) >> 16);
    }
    out.setColorSpace(picture.colorSpace());
    return out;
}

QImage transparentLayer(const QSize& size) {
    if (size.isEmpty()) return {};
    const qsizetype stride = qsizetype(size.width()) * 4;
    void* data = std::calloc(size_t(stride) * size.height(), 1);
    if (!data) return {};
    // The image does not copy the memory; its cleanup function frees it when the last image
    // sharing it goes away.
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride,
                  QImage::Format_ARGB32_Premultiplied, [](void* d) { std::free(d); }, data);
}

QImage gaussian(const QImage& picture, double sigma) {
    if (picture.isNull()) return {};
    // The result may share its data with `picture`; bits() below detaches it, so the caller's
    // picture is left unchanged.
    QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0) return img;
    // A wide blur runs on a reduced copy and is enlarged smoothly again.
    const int k = sigma > 6 ? int(sigma / 3) : 1;
    const QSize full = img.size();
    // Very small pictures stay at full size, so a reduced copy keeps at least about two pixels per
    // axis.
    if (k > 1 && full.width() >= 2 * k && full.height() >= 2 * k) img = reduce(img, full / k);
    QImage scratch(img.size(), img.format());
    if (scratch.isNull()) return {};
    // Sigma follows the real reduction, since the reduced size is rounded. With sigma 12 and a
    // width of 400, k is 4, the copy is 100 wide and s is 3.
    const double s = sigma * img.width() / full.width();
    // All four channels get the same filter, so their order does not matter.
    blurPlane({img.bits(), img.width(), img.height(), 4, img.bytesPerLine()},
              {scratch.bits(), scratch.width(), scratch.height(), 4, scratch.bytesPerLine()}, s);
    if (img.size() != full) img = enlarge(img, full);
    img.setColorSpace(picture.colorSpace());
    return img;
}

namespace {

// Where drawing within `bounds` can show on the device, directly or through
// its shadow, in device pixels.
struct Placement {
    QTransform toDevice, ratio;  // ratio: what the device adds beyond the world transform
    double sigma = 0;
    // How far past the content the blur is taken to show, in device pixels: three sigmas, rounded
    // up, plus one.
    int reach = 0;
    // Empty when nothing can show, or when the painter has no device.
    QRect area;
};

Placement place(const QPainter& p, const QRectF& bounds, const std::optional<Shadow>& shadow, bool useClip = true) {
    Placement pl;
    const QPaintDevice* dev = p.device();
    if (!dev) return pl;
    pl.toDevice = p.deviceTransform();
    // The device transform is world * ratio, so a painter whose world transform is
    // ratio.inverted() draws directly in device pixels.
    pl.ratio = p.worldTransform().inverted() * pl.toDevice;
    QRectF target = pl.ratio.mapRect(QRectF(0, 0, dev->width(), dev->height()));
    if (useClip && p.hasClipping()) target &= pl.toDevice.mapRect(p.clipBoundingRect());
    pl.sigma = shadow ? shadow->blur / 2 : 0;
    pl.reach = shadow ? int(std::ceil(3 * pl.sigma)) + 1 : 0;
    QRectF visible = target;
    // Content outside the target can still cast its shadow into it. With offset (0, 10) and blur
    // 8, sigma is 4 and reach 13, so content up to 23 pixels above the target counts.
    if (shadow) visible |= target.translated(-shadow->offset).adjusted(-pl.reach, -pl.reach, pl.reach, pl.reach);
    pl.area = (pl.toDevice.mapRect(bounds) & visible).toAlignedRect();
    return pl;
}

}  // namespace

void paintShadow(QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint, const Shadow& shadow) {
    const Placement pl = place(p, bounds, shadow);
    if (pl.area.isEmpty() || shadow.color.alpha() == 0) return;
    const SoftAlpha soft = softAlpha(paint, p, pl.toDevice, pl.area, pl.sigma, pl.reach);
    p.save();
    p.setWorldTransform(pl.ratio.inverted());
    // Tiles and mask share device coordinates, so a tile is tested against the content itself, not
    // against its shifted shadow.
    drawShadow(p, soft, shadow, [&](const QRect& t) { return covered(soft, t); });
    p.restore();
}

void paintLayer(QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint, double opacity,
                QPainter::CompositionMode mode, const std::optional<Shadow>& shadow) {
    const Placement pl = place(p, bounds, shadow);
    const QRect& area = pl.area;
    const QTransform& toDevice = pl.toDevice;
    if (area.isEmpty()) return;

    QImage layer = transparentLayer(area.size());
    if (layer.isNull()) return;
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        // `paint` keeps using the painter's coordinates, but the area's corner lands on the
        // layer's first pixel.
        lp.setWorldTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        paint(lp);
    }
    p.save();
    p.setWorldTransform(pl.ratio.inverted());
    // The painter's own opacity still counts; together with the mode it applies to the shadow as
    // well as to the layer.
    p.setOpacity(p.opacity() * opacity);
    p.setCompositionMode(mode);
    if (shadow && shadow->color.alpha() > 0) {
        const SoftAlpha soft = softAlpha(paint, p, toDevice, area, pl.sigma, pl.reach);
        std::function<bool(const QRect&)> hidden;
        // Tiles may be skipped only if the layer will truly replace what is below it. With another
        // mode or a reduced opacity the shadow shows through, so `hidden` stays empty and every
        // tile is drawn.
        if (mode == QPainter::CompositionMode_SourceOver && p.opacity() >= 1)
            hidden = [&](const QRect& t) { return opaque(layer, t.translated(-area.topLeft())); };
        drawShadow(p, soft, *shadow, hidden);
    }
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

QImage renderLayer(const QPainter& p, const QRectF& bounds, const std::function<void(QPainter&)>& paint) {
    // Without the clip, a layer made during a partial repaint is still complete for later ones.
    const Placement pl = place(p, bounds, std::nullopt, false);
    if (pl.area.isEmpty()) return {};
    QImage layer = transparentLayer(pl.area.size());
    if (layer.isNull()) return layer;
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.setWorldTransform(pl.toDevice * QTransform::fromTranslate(-pl.area.x(), -pl.area.y()));
        paint(lp);
    }
    // compositeLayer() reads this offset back to put the layer in the same place.
    layer.setOffset(pl.area.topLeft());
    return layer;
}

void compositeLayer(QPainter& p, const QImage& layer, double opacity, QPainter::CompositionMode mode) {
    if (layer.isNull()) return;
    p.save();
    const QTransform ratio = p.worldTransform().inverted() * p.deviceTransform();
    p.setWorldTransform(ratio.inverted());  // device pixels
    p.setOpacity(p.opacity() * opacity);
    p.setCompositionMode(mode);
    p.drawImage(layer.offset(), layer);
    p.restore();
}

}  // namespace platform::blur
