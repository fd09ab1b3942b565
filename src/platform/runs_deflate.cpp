#include "platform/runs_deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::image {
namespace {

// 64 KiB of input per block: codes that follow a photograph's changes
// without paying a header too often.
constexpr size_t kBlock = size_t(1) << 16;
constexpr int kLitLen = 286, kDist = 30, kCodeLen = 19;

class BitWriter {
public:
    explicit BitWriter(size_t reserve) : out_(reserve + 64) {}
    void put(uint32_t v, int n) {  // n <= 32
        acc_ |= uint64_t(v) << bits_;
        bits_ += n;
        if (bits_ >= 32) {
            if (at_ + 8 > out_.size()) out_.resize(out_.size() * 2);
            const uint32_t low = uint32_t(acc_);
            for (int i = 0; i < 4; ++i) out_[at_ + size_t(i)] = uint8_t(low >> (8 * i));
            at_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
    }
    void align() {
        if (bits_ & 7) put(0, 8 - (bits_ & 7));
    }
    std::vector<uint8_t> finish() {
        align();
        if (at_ + 8 > out_.size()) out_.resize(at_ + 8);
        for (; bits_ > 0; bits_ -= 8) out_[at_++] = uint8_t(acc_), acc_ >>= 8;
        out_.resize(at_);
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    size_t at_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// Huffman code lengths of at most `limit` bits for `freq` (0: unused).
// Lengths beyond the limit are folded to it and the code repaired by
// moving leaves down, which keeps it complete.
void codeLengths(const uint32_t* freq, int n, int limit, uint8_t* len) {
    std::fill(len, len + n, uint8_t(0));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i]) used.push_back(i);
    if (used.size() < 2) {
        // A code needs two symbols to be complete, which some decoders insist on.
        const int one = used.empty() ? 0 : used[0];
        len[one] = 1;
        len[one == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    const size_t m = used.size();
    // Two queues, the sorted leaves and the nodes made in order of weight.
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<size_t> parent(2 * m - 1, 0);
    for (size_t i = 0; i < m; ++i) weight[i] = freq[used[i]];
    size_t leaf = 0, node = m;
    auto lightest = [&](size_t made) { return leaf < m && (node >= made || weight[leaf] <= weight[node]) ? leaf++ : node++; };
    for (size_t made = m; made < 2 * m - 1; ++made) {
        const size_t a = lightest(made), b = lightest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<int> depth(2 * m - 1, 0);
    for (size_t i = 2 * m - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;
    std::array<int, 16> count{};
    for (size_t i = 0; i < m; ++i) ++count[size_t(std::min(depth[i], limit))];
    uint64_t kraft = 0;
    for (int l = 1; l <= limit; ++l) kraft += uint64_t(count[size_t(l)]) << (limit - l);
    while (kraft > (uint64_t(1) << limit)) {
        --count[size_t(limit)];
        for (int l = limit - 1; l > 0; --l)
            if (count[size_t(l)]) {
                --count[size_t(l)];
                count[size_t(l) + 1] += 2;
                break;
            }
        --kraft;
    }
    // The most frequent symbols get the shortest codes.
    size_t at = m;
    for (int l = 1; l <= limit; ++l)
        for (int k = 0; k < count[size_t(l)]; ++k) len[used[--at]] = uint8_t(l);
}

// Canonical codes for `len`, bit-reversed: deflate sends codes from their top bit.
void canonicalCodes(const uint8_t* len, int n, uint16_t* code) {
    int count[16] = {0}, next[16] = {0};
    for (int i = 0; i < n; ++i) ++count[len[i]];
    count[0] = 0;
    for (int l = 1, c = 0; l < 16; ++l) next[l] = c = (c + count[l - 1]) << 1;
    for (int i = 0; i < n; ++i) {
        code[i] = 0;
        if (!len[i]) continue;
        const uint32_t c = uint32_t(next[len[i]]++);
        uint32_t r = 0;
        for (int b = 0; b < len[i]; ++b) r |= ((c >> b) & 1u) << (len[i] - 1 - b);
        code[i] = uint16_t(r);
    }
}

struct LengthCode {
    uint16_t symbol = 0, base = 0;
    uint8_t extra = 0;
};

const std::array<LengthCode, 259>& lengthCodes() {
    static const std::array<LengthCode, 259> table = [] {
        static constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        std::array<LengthCode, 259> t{};
        for (int l = 3, i = 0; l <= 258; ++l) {
            while (i < 28 && base[i + 1] <= l) ++i;
            t[size_t(l)] = {uint16_t(257 + i), base[i], extra[i]};
        }
        return t;
    }();
    return table;
}

struct Symbol {
    uint16_t length;  // 0: a literal
    uint8_t literal;
    uint8_t distance;  // 1 to 4
};

// How many bytes from `p` on equal those from `q` on, at most `cap`.
size_t sameFor(const uint8_t* p, const uint8_t* q, size_t cap) {
    size_t l = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; l + 8 <= cap; l += 8) {
        uint64_t a, b;
        std::memcpy(&a, p + l, 8);
        std::memcpy(&b, q + l, 8);
        if (a != b) return l + size_t(__builtin_ctzll(a ^ b) / 8);  // the first byte is the lowest
    }
#endif
    while (l < cap && p[l] == q[l]) ++l;
    return l;
}

// The block's code lengths as deflate's header sends them: run-length coded
// with 16 (repeat the last 3 to 6 times), 17 and 18 (3 to 10 and 11 to 138 zeros).
void writeHeader(BitWriter& bw, const uint8_t* ll, const uint8_t* dl) {
    int hlit = kLitLen, hdist = kDist;
    while (hlit > 257 && !ll[hlit - 1]) --hlit;
    while (hdist > 1 && !dl[hdist - 1]) --hdist;
    std::vector<uint8_t> seq(ll, ll + hlit);
    seq.insert(seq.end(), dl, dl + hdist);
    struct Item {
        uint8_t symbol, extra, bits;
    };
    std::vector<Item> items;
    uint32_t freq[kCodeLen] = {0};
    for (size_t i = 0; i < seq.size();) {
        size_t run = 1;
        while (i + run < seq.size() && seq[i + run] == seq[i]) ++run;
        if (seq[i] == 0 && run >= 3) {
            const size_t n = std::min<size_t>(run, 138);
            items.push_back(n >= 11 ? Item{18, uint8_t(n - 11), 7} : Item{17, uint8_t(n - 3), 3});
            i += n;
        } else if (seq[i] != 0 && run >= 4) {
            const size_t n = std::min<size_t>(run - 1, 6);
            items.push_back({seq[i], 0, 0});
            items.push_back({16, uint8_t(n - 3), 2});
            i += 1 + n;
        } else {
            items.push_back({seq[i], 0, 0});
            ++i;
        }
    }
    for (const Item& it : items) ++freq[it.symbol];
    uint8_t cl[kCodeLen];
    uint16_t cc[kCodeLen];
    codeLengths(freq, kCodeLen, 7, cl);
    canonicalCodes(cl, kCodeLen, cc);
    static constexpr uint8_t order[kCodeLen] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = kCodeLen;
    while (hclen > 4 && !cl[order[hclen - 1]]) --hclen;
    bw.put(uint32_t(hlit - 257), 5);
    bw.put(uint32_t(hdist - 1), 5);
    bw.put(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) bw.put(cl[order[i]], 3);
    for (const Item& it : items) {
        bw.put(cc[it.symbol], cl[it.symbol]);
        if (it.bits) bw.put(it.extra, it.bits);
    }
}

}  // namespace

std::vector<uint8_t> deflateRuns(const uint8_t* data, size_t size, int pixelBytes, bool last) {
    const size_t px = size_t(std::clamp(pixelBytes, 1, 4));
    const size_t distances[2] = {1, px};
    const size_t candidates = px == 1 ? 1 : 2;
    const auto& lengths = lengthCodes();
    BitWriter bw(size / 2);
    std::vector<Symbol> symbols(kBlock);
    // What a symbol cost in the block before (a guess before the first):
    // whether a run is cheaper as a match or as its literals.
    float litCost[kLitLen], distCost[kDist];
    std::fill(litCost, litCost + kLitLen, 8.f);
    std::fill(distCost, distCost + kDist, 2.f);
    uint8_t ll[kLitLen], dl[kDist];
    uint32_t lf[kLitLen], df[kDist];
    for (size_t start = 0; start < size; start += kBlock) {
        const size_t end = std::min(size, start + kBlock);
        // The first block is parsed twice: once to learn its costs.
        Symbol* sym = symbols.data();
        for (int pass = start == 0 ? 0 : 1; pass < 2; ++pass) {
            sym = symbols.data();
            std::fill(lf, lf + kLitLen, 0u);
            std::fill(df, df + kDist, 0u);
            for (size_t i = start; i < end;) {
#if defined(__SSE2__)
                // Sixteen positions at a time: where none starts a run of
                // three, one byte or one pixel back, all are literals.
                if (i >= px && i + 18 <= end) {
                    auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
                    auto runs = [&](size_t d) {
                        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(i), load(i - d)), _mm_cmpeq_epi8(load(i + 1), load(i + 1 - d))),
                                             _mm_cmpeq_epi8(load(i + 2), load(i + 2 - d)));
                    };
                    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(runs(1), runs(px))));
                    const size_t literals = mask ? size_t(__builtin_ctz(mask)) : 16;
                    for (size_t k = 0; k < literals; ++k) {
                        const uint8_t x = data[i + k];
                        *sym++ = {0, x, 0};
                        ++lf[x];
                    }
                    i += literals;
                    if (!mask) continue;
                }
#endif
                const uint8_t x = data[i];
                if (i >= px && x != data[i - 1] && x != data[i - px]) {
                    *sym++ = {0, x, 0};
                    ++lf[x];
                    ++i;
                    continue;
                }
                const size_t cap = std::min<size_t>(258, end - i);
                size_t best = 0, distance = 0;
                for (size_t k = 0; k < candidates; ++k) {
                    const size_t d = distances[k];
                    // Most equal neighbours are no run of three: a literal, found early.
                    if (i < d || cap < 3 || x != data[i - d] || data[i + 1] != data[i + 1 - d] || data[i + 2] != data[i + 2 - d])
                        continue;
                    const size_t l = 3 + sameFor(data + i + 3, data + i + 3 - d, cap - 3);
                    if (l > best) best = l, distance = d;
                }
                bool match = best >= 3;
                if (match && pass > 0) {
                    const LengthCode& lc = lengths[best];
                    float literals = 0;
                    for (size_t k = 0; k < best; ++k) literals += litCost[data[i + k]];
                    match = litCost[lc.symbol] + lc.extra + distCost[distance - 1] < literals;
                }
                if (match) {
                    *sym++ = {uint16_t(best), 0, uint8_t(distance)};
                    ++lf[lengths[best].symbol];
                    ++df[distance - 1];
                    i += best;
                } else {
                    *sym++ = {0, x, 0};
                    ++lf[x];
                    ++i;
                }
            }
            ++lf[256];
            codeLengths(lf, kLitLen, 15, ll);
            codeLengths(df, kDist, 15, dl);
            // A symbol unseen in this block would need a long code in the next.
            for (int s = 0; s < kLitLen; ++s) litCost[s] = ll[s] ? float(ll[s]) : 12.f;
            for (int s = 0; s < kDist; ++s) distCost[s] = dl[s] ? float(dl[s]) : 8.f;
        }
        uint16_t lc[kLitLen], dc[kDist];
        canonicalCodes(ll, kLitLen, lc);
        canonicalCodes(dl, kDist, dc);
        bw.put(last && end == size ? 1 : 0, 1);
        bw.put(2, 2);  // dynamic codes
        writeHeader(bw, ll, dl);
        for (const Symbol* s = symbols.data(); s != sym; ++s) {
            if (!s->length) {
                bw.put(lc[s->literal], ll[s->literal]);
                continue;
            }
            const LengthCode& l = lengths[s->length];
            bw.put(lc[l.symbol], ll[l.symbol]);
            if (l.extra) bw.put(uint32_t(s->length - l.base), l.extra);
            bw.put(dc[s->distance - 1], dl[s->distance - 1]);
        }
        bw.put(lc[256], ll[256]);
    }
    if (size == 0) {
        bw.put(last ? 1 : 0, 1);
        bw.put(1, 2);  // fixed codes, in which the end of the block is seven zero bits
        bw.put(0, 7);
    }
    if (!last) {
        bw.put(0, 3);  // a stored block, not final, of no bytes
        bw.align();
        bw.put(0xffff0000u, 32);
    }
    return bw.finish();
}

}  // namespace platform::image
