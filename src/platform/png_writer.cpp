#include "platform/png_writer.h"

#include <zlib.h>

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace platform::image {
namespace {

bool handled(QImage::Format f) {
    switch (f) {
    case QImage::Format_RGB32: case QImage::Format_ARGB32: case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888: case QImage::Format_RGBA8888: case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB888:
        return true;
    default:
        return false;
    }
}

// One row as the bytes PNG stores: RGB or straight (not premultiplied) RGBA.
void unpackRow(const QImage& img, int y, bool alpha, uint8_t* out) {
    const int w = img.width();
    const uchar* src = img.constScanLine(y);
    switch (img.format()) {
    case QImage::Format_RGB888:
        std::memcpy(out, src, size_t(w) * 3);
        return;
    case QImage::Format_RGBX8888: case QImage::Format_RGBA8888:
        for (int x = 0; x < w; ++x, src += 4) {
            *out++ = src[0]; *out++ = src[1]; *out++ = src[2];
            if (alpha) *out++ = src[3];
        }
        return;
    case QImage::Format_RGBA8888_Premultiplied:
        for (int x = 0; x < w; ++x, src += 4) {
            const QRgb p = qUnpremultiply(qRgba(src[0], src[1], src[2], src[3]));
            *out++ = uint8_t(qRed(p)); *out++ = uint8_t(qGreen(p)); *out++ = uint8_t(qBlue(p));
            if (alpha) *out++ = uint8_t(qAlpha(p));
        }
        return;
    default: {  // 0xAARRGGBB words
        const auto* px = reinterpret_cast<const QRgb*>(src);
        const bool premultiplied = img.format() == QImage::Format_ARGB32_Premultiplied;
        for (int x = 0; x < w; ++x) {
            const QRgb p = premultiplied ? qUnpremultiply(px[x]) : px[x];
            *out++ = uint8_t(qRed(p)); *out++ = uint8_t(qGreen(p)); *out++ = uint8_t(qBlue(p));
            if (alpha) *out++ = uint8_t(qAlpha(p));
        }
    }
    }
}

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Filters `row` against `prev` with the filter whose output has the
// smallest sum of magnitudes (the usual heuristic); writes 1 + n bytes.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out, std::vector<uint8_t>& scratch) {
    scratch.resize(4 * n);
    uint8_t* cand[4] = {scratch.data(), scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n};
    uint64_t cost[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = prev && i >= size_t(bpp) ? prev[i - bpp] : 0;
        const uint8_t x = row[i];
        const uint8_t v1 = uint8_t(x - a), v2 = uint8_t(x - b), v4 = uint8_t(x - paeth(a, b, c));
        cand[1][i] = v1; cand[2][i] = v2; cand[3][i] = v4;
        cost[0] += std::abs(int8_t(x));
        cost[1] += std::abs(int8_t(v1));
        cost[2] += std::abs(int8_t(v2));
        cost[3] += std::abs(int8_t(v4));
    }
    const int best = int(std::min_element(cost, cost + 4) - cost);
    static constexpr uint8_t kType[4] = {0, 1, 2, 4};
    out[0] = kType[best];
    std::memcpy(out + 1, best == 0 ? row : cand[best], n);
}

struct Stripe {
    int y0 = 0, y1 = 0;
    QByteArray deflated;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

void encodeStripe(const QImage& img, bool alpha, int level, bool last, Stripe& s) {
    const int bpp = alpha ? 4 : 3;
    const size_t n = size_t(img.width()) * bpp;
    std::vector<uint8_t> prev(n), row(n), filtered((n + 1) * size_t(s.y1 - s.y0)), scratch;
    if (s.y0 > 0) unpackRow(img, s.y0 - 1, alpha, prev.data());
    for (int y = s.y0; y < s.y1; ++y) {
        unpackRow(img, y, alpha, row.data());
        filterRow(row.data(), y > 0 ? prev.data() : nullptr, n, bpp, &filtered[(n + 1) * size_t(y - s.y0)], scratch);
        std::swap(prev, row);
    }
    s.length = uLong(filtered.size());
    s.adler = adler32(1L, filtered.data(), uInt(filtered.size()));
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    s.deflated.resize(qsizetype(deflateBound(&z, uLong(filtered.size())) + 16));
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    z.next_out = reinterpret_cast<Bytef*>(s.deflated.data());
    z.avail_out = uInt(s.deflated.size());
    // A sync flush ends the stripe on a byte boundary so the next one can follow it.
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    s.ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    s.deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
}

void chunk(QByteArray& out, const char type[4], const QByteArray& data) {
    char len[4];
    qToBigEndian<uint32_t>(uint32_t(data.size()), len);
    out.append(len, 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    char crc[4];
    qToBigEndian<uint32_t>(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(data.size() + 4))), crc);
    out.append(crc, 4);
}

QByteArray be32(uint32_t v) {
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

}  // namespace

std::optional<QByteArray> writeStripedPng(const QImage& img, std::optional<double> dpi, PngSettings settings) {
    if (img.isNull() || !handled(img.format())) return std::nullopt;
    const bool alpha = img.hasAlphaChannel();
    const int hw = int(std::thread::hardware_concurrency());
    const int threads = settings.threads > 0 ? settings.threads : std::clamp(hw, 1, 8);
    const int count = std::clamp(img.height() / 64, 1, threads);
    std::vector<Stripe> stripes(count);
    for (int i = 0; i < count; ++i) {
        stripes[i].y0 = img.height() * i / count;
        stripes[i].y1 = img.height() * (i + 1) / count;
    }
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i)
        workers.emplace_back([&, i] { encodeStripe(img, alpha, settings.level, i == count - 1, stripes[i]); });
    encodeStripe(img, alpha, settings.level, count == 1, stripes[0]);
    for (auto& t : workers) t.join();

    QByteArray idat;
    idat.append(char(0x78));
    idat.append(char(settings.level <= 1 ? 0x01 : 0x5e));
    uLong adler = 1;
    for (const Stripe& s : stripes) {
        if (!s.ok) return std::nullopt;
        idat.append(s.deflated);
        adler = adler32_combine(adler, s.adler, z_off_t(s.length));
    }
    idat.append(be32(uint32_t(adler)));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr = be32(uint32_t(img.width())) + be32(uint32_t(img.height()));
    ihdr.append(char(8));
    ihdr.append(char(alpha ? 6 : 2));
    ihdr.append(3, '\0');
    chunk(out, "IHDR", ihdr);
    if (img.colorSpace().isValid()) {
        // The picture's colour space travels with it as an ICC profile.
        const QByteArray icc = img.colorSpace().iccProfile();
        if (!icc.isEmpty()) {
            QByteArray packed(qsizetype(compressBound(uLong(icc.size()))), Qt::Uninitialized);
            uLongf len = uLongf(packed.size());
            if (compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(icc.constData()),
                          uLong(icc.size()), 6) == Z_OK) {
                packed.resize(qsizetype(len));
                chunk(out, "iCCP", QByteArray("ICC Profile") + '\0' + '\0' + packed);
            }
        }
    }
    if (dpi) {
        const uint32_t ppm = uint32_t(std::lround(*dpi / 0.0254));
        QByteArray phys = be32(ppm) + be32(ppm);
        phys.append(char(1));
        chunk(out, "pHYs", phys);
    }
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace platform::image
