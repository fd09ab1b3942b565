#include "platform/png_writer.h"

#include "platform/runs_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::image {
namespace {

// Bytes that are written in full before they are read: a stripe's rows,
// its filtered rows, inflate's output. Not zeroed when made, which costs a
// pass over every byte of the picture.
template <class T>
struct Unzeroed : std::allocator<T> {
    template <class U> struct rebind { using other = Unzeroed<U>; };
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};
using Bytes = std::vector<uint8_t, Unzeroed<uint8_t>>;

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
// smallest sum of magnitudes (the usual heuristic, over all five filters);
// writes 1 + n bytes. `prev` null: the first row of the picture.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out, std::vector<uint8_t>& scratch) {
    scratch.resize(5 * n);
    uint8_t* cand[5] = {nullptr, scratch.data(), scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n};
    if (!prev) {
        std::fill(scratch.begin() + qsizetype(4 * n), scratch.end(), uint8_t(0));
        prev = scratch.data() + 4 * n;
    }
    uint64_t cost[5] = {0, 0, 0, 0, 0};
    auto one = [&](size_t i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= size_t(bpp) ? prev[i - bpp] : 0;
        const uint8_t x = row[i];
        const uint8_t v1 = uint8_t(x - a), v2 = uint8_t(x - b), v3 = uint8_t(x - ((a + b) >> 1)), v4 = uint8_t(x - paeth(a, b, c));
        cand[1][i] = v1; cand[2][i] = v2; cand[3][i] = v3; cand[4][i] = v4;
        cost[0] += std::abs(int8_t(x));
        cost[1] += std::abs(int8_t(v1));
        cost[2] += std::abs(int8_t(v2));
        cost[3] += std::abs(int8_t(v3));
        cost[4] += std::abs(int8_t(v4));
    };
    size_t i = 0;
    for (; i < std::min(n, size_t(bpp)); ++i) one(i);
#if defined(__SSE2__)
    // Sixteen bytes at a time: photographs are filtered in full, and this
    // loop is then a good part of the writer's time.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(1);
    __m128i sum[5] = {zero, zero, zero, zero, zero};
    // |int8(v)| summed: min(v, -v) as unsigned bytes is the magnitude.
    auto add = [&](__m128i& acc, __m128i v) { acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero)); };
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    // Paeth's predictor on eight 16-bit lanes.
    auto predict = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    };
    for (; i + 16 <= n; i += 16) {
        auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i x = load(row + i), a = load(row + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
        // The rounded-up average less the bit it rounded up by.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
        const __m128i lo = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        const __m128i v[5] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, avg),
                              _mm_sub_epi8(x, _mm_packus_epi16(lo, hi))};
        for (int k = 0; k < 5; ++k) add(sum[k], v[k]);
        for (int k = 1; k < 5; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(cand[k] + i), v[k]);
    }
    for (int k = 0; k < 5; ++k) {
        alignas(16) uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), sum[k]);
        cost[k] += halves[0] + halves[1];
    }
#endif
    for (; i < n; ++i) one(i);
    const int best = int(std::min_element(cost, cost + 5) - cost);
    out[0] = uint8_t(best);
    std::memcpy(out + 1, best == 0 ? row : cand[best], n);
}

// How the picture's pixels are stored. Screens of text and flat panels are
// often all grey or of few colours, which one byte a pixel holds exactly.
struct Plan {
    enum Kind { Rgb, Rgba, Grey, Palette } kind = Rgb;
    std::vector<uint32_t> palette;  // straight RGBA as bytes R, G, B, A in memory order
    // Open addressing from a colour to its index in `palette` (-1: free).
    std::vector<uint32_t> keys = std::vector<uint32_t>(1024);
    std::vector<int16_t> index = std::vector<int16_t>(1024, -1);
    int bytesPerPixel() const { return kind == Rgba ? 4 : kind == Rgb ? 3 : 1; }
    bool alphaInPalette() const {
        return std::any_of(palette.begin(), palette.end(), [](uint32_t c) { return (c >> 24) != 0xff; });
    }
    size_t slot(uint32_t c) const { return size_t((c * 0x9E3779B1u) >> 16) & (keys.size() - 1); }
    // False once a 257th colour turns up.
    bool add(uint32_t c) {
        size_t i = slot(c);
        for (; index[i] >= 0; i = (i + 1) & (keys.size() - 1))
            if (keys[i] == c) return true;
        if (palette.size() == 256) return false;
        keys[i] = c;
        index[i] = int16_t(palette.size());
        palette.push_back(c);
        return true;
    }
    uint8_t find(uint32_t c) const {
        size_t i = slot(c);
        while (index[i] < 0 || keys[i] != c) i = (i + 1) & (keys.size() - 1);
        return uint8_t(index[i]);
    }
};

uint32_t rgbaAt(const uint8_t* p, bool alpha) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | (alpha ? uint32_t(p[3]) : 0xffu) << 24;
}

Plan planFor(const QImage& img, bool alpha) {
    const int bpp = alpha ? 4 : 3;
    const size_t w = size_t(img.width());
    std::vector<uint8_t> row(w * size_t(bpp));
    bool grey = !alpha, few = true;
    Plan plan;
    uint32_t last = 0;
    bool haveLast = false;
    for (int y = 0; y < img.height() && (grey || few); ++y) {
        unpackRow(img, y, alpha, row.data());
        for (size_t x = 0; x < w && (grey || few); ++x) {
            const uint8_t* p = &row[x * size_t(bpp)];
            if (grey && (p[0] != p[1] || p[1] != p[2])) grey = false;
            if (few) {
                const uint32_t c = rgbaAt(p, alpha);
                if (haveLast && c == last) continue;
                few = plan.add(c);
                last = c;
                haveLast = true;
            }
        }
    }
    // Grey needs no palette; a palette needs no filters (see filterRow's caller).
    if (grey) plan.kind = Plan::Grey;
    else if (few) plan.kind = Plan::Palette;
    else plan.kind = alpha ? Plan::Rgba : Plan::Rgb;
    return plan;
}

// One row in the plan's layout; `rgba` is scratch for the unpacked row.
void planRow(const QImage& img, int y, const Plan& plan, std::vector<uint8_t>& rgba, uint8_t* out) {
    const bool alpha = img.hasAlphaChannel();
    if (plan.kind == Plan::Rgb || plan.kind == Plan::Rgba) return unpackRow(img, y, alpha, out);
    const int bpp = alpha ? 4 : 3;
    const size_t w = size_t(img.width());
    rgba.resize(w * size_t(bpp));
    unpackRow(img, y, alpha, rgba.data());
    if (plan.kind == Plan::Grey) {
        for (size_t x = 0; x < w; ++x) out[x] = rgba[x * size_t(bpp)];
        return;
    }
    uint32_t last = 0;
    uint8_t lastIndex = 0;
    for (size_t x = 0; x < w; ++x) {
        const uint32_t c = rgbaAt(&rgba[x * size_t(bpp)], alpha);
        if (x == 0 || c != last) lastIndex = plan.find(c), last = c;
        out[x] = lastIndex;
    }
}

struct Stripe {
    int y0 = 0, y1 = 0;
    QByteArray deflated;  // raw deflate, ends on a byte boundary unless last
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate only writes whole streams. A stripe that others follow gets its
// final-block bit cleared and an empty stored block appended (what zlib's
// sync flush writes), so that the next stripe's stream continues it. zlib's
// inflate stops at each block boundary with Z_BLOCK and tells the bit where
// the next block begins; the last one found is the final block.
bool continueStream(QByteArray& raw, const uint8_t* plain, size_t plainLength) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    Bytes scratch(plainLength + 1);
    auto* in = reinterpret_cast<Bytef*>(raw.data());
    z.next_in = in;
    z.avail_in = uInt(raw.size());
    z.next_out = scratch.data();
    z.avail_out = uInt(scratch.size());
    size_t blockStart = 0;  // bit of the current block's header
    size_t endBit = 0;
    bool ok = false;
    for (;;) {
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t bit = size_t(z.next_in - in) * 8 - size_t(z.data_type & 7);
        if (rc == Z_STREAM_END) {
            ok = endBit > 0 && z.total_out == plainLength && std::memcmp(scratch.data(), plain, plainLength) == 0;
            break;
        }
        // 64 with 128: the end of the final block itself (Z_STREAM_END
        // that follows no longer counts the bits left in the last byte).
        if (z.data_type & 128) (z.data_type & 64 ? endBit : blockStart) = bit;
        if (z.avail_in == 0 && !(z.data_type & 128)) break;
    }
    inflateEnd(&z);
    if (!ok) return false;
    in[blockStart / 8] &= uint8_t(~(1u << (blockStart % 8)));
    // The stored block's three header bits are zero, and so are the pad bits
    // to the byte boundary; its length 0 and that length's complement follow.
    const size_t keep = (endBit + 3 + 7) / 8;
    raw.resize(qsizetype(keep));
    auto* b = reinterpret_cast<uint8_t*>(raw.data());
    size_t i = endBit / 8;
    if (endBit % 8) b[i] &= uint8_t((1u << (endBit % 8)) - 1), ++i;
    for (; i < keep; ++i) b[i] = 0;
    raw.append("\x00\x00\xff\xff", 4);
    return true;
}

// A compressor's tables are large and cleared when made: one per level and
// thread, kept, instead of one per call.
libdeflate_compressor* compressorFor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> made[13];
    auto& c = made[std::clamp(level, 1, 12)];
    if (!c) c.reset(libdeflate_alloc_compressor(std::clamp(level, 1, 12)));
    return c.get();
}

std::optional<QByteArray> deflateWhole(const Bytes& plain, int level) {
    libdeflate_compressor* c = compressorFor(level);
    if (!c) return std::nullopt;
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, plain.size())), Qt::Uninitialized);
    const size_t written = libdeflate_deflate_compress(c, plain.data(), plain.size(), out.data(), size_t(out.size()));
    if (written == 0) return std::nullopt;
    out.resize(qsizetype(written));
    return out;
}

// The first eight rows of every `period`: enough to judge a stripe by.
bool sampled(size_t row, size_t period) { return row % period < 8; }

Bytes sampleRows(const Bytes& rows, size_t stride, size_t period = 32) {
    Bytes out;
    out.reserve(rows.size() * 8 / period + stride * 8);
    for (size_t at = 0; at < rows.size(); at += period * stride)
        out.insert(out.end(), rows.begin() + qsizetype(at), rows.begin() + qsizetype(std::min(rows.size(), at + 8 * stride)));
    return out;
}

// Rows unfiltered keep the long exact repeats of text, terminals and flat
// panels intact, which deflate finds; filtered rows suit photographs. A
// quick deflate of the unfiltered rows tells which kind the stripe is.
void encodeStripe(const QImage& img, const Plan& plan, int level, bool last, Stripe& s) {
    const int bpp = plan.bytesPerPixel();
    const size_t n = size_t(img.width()) * bpp;
    const size_t rows = size_t(s.y1 - s.y0);
    Bytes plain((n + 1) * rows);
    std::vector<uint8_t> rgba;
    for (int y = s.y0; y < s.y1; ++y) {
        uint8_t* out = &plain[(n + 1) * size_t(y - s.y0)];
        out[0] = 0;
        planRow(img, y, plan, rgba, out + 1);
    }
    std::vector<uint8_t> prev(n), scratch;
    if (s.y0 > 0) planRow(img, s.y0 - 1, plan, rgba, prev.data());
    auto filterAt = [&](size_t r, uint8_t* out) {
        const uint8_t* row = &plain[(n + 1) * r + 1];
        filterRow(row, s.y0 + int(r) > 0 ? (r ? row - (n + 1) : prev.data()) : nullptr, n, bpp, out, scratch);
    };
    // The rows sampleRows(filtered, n + 1, 128) would take, filtered alone.
    auto filteredSample = [&] {
        Bytes out;
        out.reserve(((rows + 127) / 128 * 8) * (n + 1));
        for (size_t r = 0; r < rows; ++r) {
            if (!sampled(r, 128)) continue;
            out.resize(out.size() + n + 1);
            filterAt(r, &out[out.size() - (n + 1)]);
        }
        return out;
    };
    std::optional<QByteArray> best;
    bool synced = false;  // best already ends so that the next stripe can follow
    // Below a sixteenth the stripe is text or panels; up to a fifth it may be
    // either (a window over a photograph): both are tried.
    std::optional<QByteArray> probe;
    qsizetype sampledBytes = 0;
    if (plan.kind != Plan::Palette) {
        const Bytes sample = sampleRows(plain, n + 1);
        sampledBytes = qsizetype(sample.size());
        probe = deflateWhole(sample, 1);
    }
    bool text = plan.kind == Plan::Palette || (probe && probe->size() * 16 <= sampledBytes);
    // Just below a sixteenth the probe cannot tell text from a photograph
    // behind windows and panels, whose residues the runs store in far fewer
    // bytes (further below, terminals and pages of text are common and the
    // check would cost them time for nothing). Eight rows in 128 filtered
    // and stored as runs decide; only where they take fewer bytes a row than
    // the probe are they also stored unfiltered in earnest. The sample's
    // rows lack the rows above them, which unfiltered rows repeat and runs
    // do not need: runs must win by an eighth. The filtered sample serves
    // the choice between runs and matches below.
    Bytes few;
    size_t fewByRuns = 0;
    if (text && plan.kind != Plan::Palette && probe->size() * 20 > sampledBytes) {
        few = filteredSample();
        fewByRuns = deflateRuns(few.data(), few.size(), bpp, true).size();
        if (fewByRuns * size_t(sampledBytes) < size_t(probe->size()) * few.size()) {
            const auto fewPlain = deflateWhole(sampleRows(plain, n + 1, 128), level);
            text = fewPlain && size_t(fewPlain->size()) * 7 <= fewByRuns * 8;
        }
    }
    if (text) {
        best = deflateWhole(plain, level);
    } else {
        const bool either = probe && probe->size() * 5 <= sampledBytes && probe->size() * 16 > sampledBytes;
        Bytes filtered(plain.size());
        for (size_t r = 0; r < rows; ++r) filterAt(r, &filtered[(n + 1) * r]);
        // Either kind: the quick deflate of both samples decides, so that
        // only one of them is deflated in earnest.
        std::optional<QByteArray> unfiltered;
        if (either) {
            auto probeFiltered = deflateWhole(sampleRows(filtered, n + 1), 1);
            if (!probeFiltered || probe->size() <= probeFiltered->size()) unfiltered = deflateWhole(plain, level);
        }
        // A photograph: its runs (see deflateRuns) beat libdeflate's
        // matches in bytes and time; a window or a synthetic picture inside
        // the stripe may go the other way. A sixteenth of the rows deflated
        // both ways tells which, so that only one of them runs over the
        // stripe. Matches take twice the time or more: they must win by more
        // than 4 % to be worth it.
        if (!unfiltered) {
            if (few.empty()) {
                few = sampleRows(filtered, n + 1, 128);
                fewByRuns = deflateRuns(few.data(), few.size(), bpp, true).size();
            }
            const auto byMatches = deflateWhole(few, level);
            const bool runs = !byMatches || fewByRuns * 25 <= size_t(byMatches->size()) * 26;
            if (runs) {
                const std::vector<uint8_t> packed = deflateRuns(filtered.data(), filtered.size(), bpp, last);
                best = QByteArray(reinterpret_cast<const char*>(packed.data()), qsizetype(packed.size()));
                synced = true;
            } else {
                best = deflateWhole(filtered, level);
            }
        }
        if (unfiltered && (!best || unfiltered->size() < best->size())) {
            best = std::move(unfiltered), synced = false;
        } else {
            plain.swap(filtered);
        }
    }
    if (!best) return;
    s.length = uLong(plain.size());
    s.adler = libdeflate_adler32(1, plain.data(), plain.size());
    s.deflated = std::move(*best);
    s.ok = last || synced || continueStream(s.deflated, plain.data(), plain.size());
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
    const Plan plan = planFor(img, alpha);
    const int hw = int(std::thread::hardware_concurrency());
    const int threads = settings.threads > 0 ? settings.threads : std::clamp(hw, 1, 8);
    // Stripes do not depend on the threads, so one file comes out of any
    // number of them, and each stripe is stored in the way that suits it.
    const int count = std::clamp(img.height() / 64, 1, 8);
    std::vector<Stripe> stripes(count);
    for (int i = 0; i < count; ++i) {
        stripes[i].y0 = img.height() * i / count;
        stripes[i].y1 = img.height() * (i + 1) / count;
    }
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) encodeStripe(img, plan, settings.level, i == count - 1, stripes[i]);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < std::min(threads, count); ++i) workers.emplace_back(work);
    work();
    for (auto& t : workers) t.join();

    QByteArray idat;
    idat.append(char(0x78));
    // FLEVEL only informs; 0x9c says "default", with FCHECK to match.
    idat.append(char(0x9c));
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
    static constexpr char kColourType[] = {2, 6, 0, 3};
    ihdr.append(kColourType[plan.kind]);
    ihdr.append(3, '\0');
    chunk(out, "IHDR", ihdr);
    if (img.colorSpace() == QColorSpace(QColorSpace::SRgb)) {
        chunk(out, "sRGB", QByteArray(1, '\0'));  // perceptual intent; one byte says what a profile would
    } else if (img.colorSpace().isValid()) {
        // Any other colour space travels with the picture as an ICC profile.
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
    if (plan.kind == Plan::Palette) {
        QByteArray plte, trns;
        for (uint32_t c : plan.palette) {
            plte.append(char(c & 0xff)).append(char((c >> 8) & 0xff)).append(char((c >> 16) & 0xff));
            trns.append(char(c >> 24));
        }
        chunk(out, "PLTE", plte);
        if (plan.alphaInPalette()) chunk(out, "tRNS", trns);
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
