#include "scroll/position_vote.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "scroll/eight_bit.h"

namespace scroll {

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace

void PositionVote::begin(const Frame& first, const Frame& second, int64_t top, int64_t bodyEnd, bool barOnLeft) {
    ring_.clear();
    head_ = open_ = 0;
    closed_ = false;
    decided_.clear();
    decidedPool_.clear();
    // Other formats were widened by a general conversion that compose does
    // not repeat, so their pixels could not be written back as they are.
    started_ = premultipliedBytes(first.image().format()) && premultipliedBytes(first.pixelFormat()) &&
               first.comparableWith(second);
    if (!started_) return;
    barOnLeft_ = barOnLeft;
    width_ = int(first.width());
    top_ = top;
    bodyEnd_ = bodyEnd;
    format_ = first.pixelFormat();
    mask_ = first.pixelMask();
    // The cells of the signature, then the band it leaves out at the bar edge.
    const auto cols = signatureColumns(width_, barOnLeft);
    for (int c = 0; c < Frame::cells; ++c) {
        x0_[size_t(c)] = cols.x0 + int((int64_t(cols.width) * c) / Frame::cells);
        x1_[size_t(c)] = std::max(x0_[size_t(c)] + 1, cols.x0 + int((int64_t(cols.width) * (c + 1)) / Frame::cells));
    }
    x0_[Frame::cells] = barOnLeft ? 0 : cols.x0 + cols.width;
    x1_[Frame::cells] = barOnLeft ? cols.x0 : width_;
    firstRow_ = top;
    ring_.resize(size_t(std::max<int64_t>(1, bodyEnd - top)));
    for (int64_t y = top; y < bodyEnd; ++y) open(first, second, y, {});
}

void PositionVote::closeOldest() {
    decide(row(0), firstRow_++, decided_, decidedPool_);
    head_ = (head_ + 1) % ring_.size();
    --open_;
}

uint64_t PositionVote::stayed(const Frame& a, int64_t ya, const Frame& b, int64_t yb, Bands bands) const {
    const auto& sa = a.rows()[size_t(ya)];
    const auto& sb = b.rows()[size_t(yb)];
    uint64_t out = 0;
    for (int c = 0; c < Frame::cells; ++c) out |= uint64_t(bits(sa[size_t(c)]) == bits(sb[size_t(c)])) << c;
    const int zx = x0_[Frame::cells];
    if (sameZone(a.pixelRow(ya) + zx, b.pixelRow(yb) + zx, bands)) out |= uint64_t(1) << Frame::cells;
    return out;
}

void PositionVote::open(const Frame& frame, const Frame& beside, int64_t y, Bands bands) {
    if (open_ == ring_.size()) closeOldest();
    Row& row = this->row(open_++);
    row.disputes.clear();
    row.signature = frame.rows()[size_t(y)];
    const int zx = x0_[Frame::cells], zw = x1_[Frame::cells] - zx;
    std::memcpy(row.zone.data(), frame.pixelRow(y) + zx, size_t(zw) * 4);
    row.agreed.fill(1);
    row.quiet = stayed(frame, y, beside, y, bands);
}

void PositionVote::add(const Frame& frame, const Frame& prev, int64_t at, int64_t shift, Bands bands) {
    if (!started_ || closed_) return;
    if (!frame.comparableWith(prev) || frame.pixelFormat() != format_ || frame.width() != width_) {
        // Its rows would be missing from the open ones: decide them as they stand and vote no more.
        while (open_ > 0) closeOldest();
        closed_ = true;
        return;
    }
    // Rows above the body are out of view for good: decided now.
    while (open_ > 0 && firstRow_ < at + top_) closeOldest();
    const int64_t fresh = bodyEnd_ - shift;
    for (int64_t y = top_; y < fresh; ++y) {
        const int64_t i = at + y - firstRow_;
        if (i >= 0 && i < int64_t(open_)) vote(row(size_t(i)), frame, prev, y, shift, bands);
    }
    for (int64_t y = std::max(top_, fresh); y < bodyEnd_; ++y) open(frame, prev, y, bands);
}

bool PositionVote::sameZone(const uint32_t* a, const uint32_t* b, Bands bands) const {
    // The bar moves while the page does not: its columns are left out.
    const int zx = x0_[Frame::cells];
    const int from = std::max(zx, bands.left) - zx, to = std::min(x1_[Frame::cells], width_ - bands.right) - zx;
    if (from >= to) return true;
    if (std::memcmp(a + from, b + from, size_t(to - from) * 4) == 0) return true;
    for (int i = from; i < to; ++i)
        if ((a[i] ^ b[i]) & mask_) return false;
    return true;
}

void PositionVote::vote(Row& row, const Frame& frame, const Frame& prev, int64_t y, int64_t shift, Bands bands) {
    const auto& sig = frame.rows()[size_t(y)];
    const uint32_t* pixels = frame.pixelRow(y);
    uint64_t off = 0;
    if (std::memcmp(sig.data(), row.signature.data(), sizeof sig) != 0)
        for (int c = 0; c < Frame::cells; ++c) off |= uint64_t(bits(sig[size_t(c)]) != bits(row.signature[size_t(c)])) << c;
    const int zx = x0_[Frame::cells];
    if (!sameZone(pixels + zx, row.zone.data(), bands)) off |= uint64_t(1) << Frame::cells;
    for (int s = 0; s < segments; ++s)
        if (!(off >> s & 1) && row.agreed[size_t(s)] < UINT16_MAX) ++row.agreed[size_t(s)];
    if (!off) return;
    // What stayed put at its place in the view while the page under it moved
    // belongs to the view (a fixed button): no view of the page, no vote.
    // Moved means every check fails: this row against where it came from,
    // and the older frame's row against where it went.
    uint64_t fixed = stayed(frame, y, prev, y, bands);
    if (y + shift < bodyEnd_) fixed &= ~stayed(frame, y, prev, y + shift, bands);
    if (y - shift >= top_) fixed &= ~stayed(prev, y, frame, y - shift, bands);
    off &= ~fixed;
    for (int s = 0; off; ++s, off >>= 1)
        if (off & 1) disagree(row, s, s < Frame::cells ? bits(sig[size_t(s)]) : 0, pixels + x0_[size_t(s)], bands);
}

void PositionVote::disagree(Row& row, int segment, uint32_t key, const uint32_t* pixels, Bands bands) {
    auto d = std::find_if(row.disputes.begin(), row.disputes.end(), [&](const Dispute& x) { return x.segment == segment; });
    if (d == row.disputes.end()) {
        row.disputes.push_back({segment, 0, {}});
        d = row.disputes.end() - 1;
    }
    ++d->otherVotes;
    const bool zone = segment == Frame::cells;
    for (Alternative& a : d->alternatives)
        if (zone ? sameZone(a.pixels.data(), pixels, bands) : a.key == key) {
            ++a.votes;
            return;
        }
    const int width = x1_[size_t(segment)] - x0_[size_t(segment)];
    Alternative fresh{key, std::vector<uint32_t>(pixels, pixels + width), 1};
    if (int(d->alternatives.size()) < maxAlternatives) {
        d->alternatives.push_back(std::move(fresh));
        return;
    }
    // Views that never repeat (a playing video, a fading bubble) make way;
    // one that repeats is kept.
    for (Alternative& a : d->alternatives)
        if (a.votes == 1) {
            a = std::move(fresh);
            return;
        }
}

const uint32_t* PositionVote::winner(const Dispute& d, int sourceVotes, bool* source) const {
    const Alternative* best = nullptr;
    for (const Alternative& a : d.alternatives)
        if (!best || a.votes > best->votes) best = &a;
    // Most of the views, and at least two, agree with each other and not
    // with the source: a view seen once, or a page that changes every frame
    // (a playing video), stays as taken.
    const int views = sourceVotes + d.otherVotes;
    *source = sourceVotes >= 2 && 2 * sourceVotes > views;
    if (!best || best->votes < 2 || 2 * best->votes <= views) return nullptr;
    return best->pixels.data();
}

void PositionVote::decide(const Row& row, int64_t at, std::vector<Decided>& into, std::vector<uint32_t>& pool) const {
    for (const Dispute& d : row.disputes) {
        bool source = false;
        const uint32_t* pixels = winner(d, row.agreed[size_t(d.segment)], &source);
        if (row.quiet >> d.segment & 1) pixels = nullptr;  // what belongs to the view is never outvoted
        if (!pixels && !source) continue;
        const int x0 = x0_[size_t(d.segment)], width = x1_[size_t(d.segment)] - x0;
        const size_t offset = pool.size();
        if (pixels) {
            pool.resize(offset + size_t(width));
            shuffleRow(reinterpret_cast<const uchar*>(pixels), reinterpret_cast<uchar*>(pool.data() + offset), width,
                       format_);
        }
        into.push_back({at, x0, width, source, offset});
    }
}

void PositionVote::all(std::vector<Decided>& list, std::vector<uint32_t>& pool) const {
    list = decided_;
    pool = decidedPool_;
    for (size_t i = 0; i < open_; ++i) decide(row(i), firstRow_ + int64_t(i), list, pool);
}

namespace {

// The part of a decided place inside the canvas: its first canvas column and width.
template <class D>
std::pair<int, int> clipped(const D& d, const QImage& canvas, int x0) {
    if (d.row < 0 || d.row >= canvas.height()) return {0, 0};
    const int from = std::max(d.x0, x0), to = std::min(d.x0 + d.width, x0 + canvas.width());
    return {from - x0, std::max(0, to - from)};
}

}  // namespace

std::vector<uint32_t> PositionVote::hold(const QImage& canvas, int x0) const {
    std::vector<uint32_t> held;
    if (!started_) return held;
    std::vector<Decided> list;
    std::vector<uint32_t> pool;
    all(list, pool);
    for (const Decided& d : list) {
        const auto [at, n] = clipped(d, canvas, x0);
        if (!d.source || n == 0) continue;
        const auto* line = reinterpret_cast<const uint32_t*>(canvas.constScanLine(int(d.row))) + at;
        held.insert(held.end(), line, line + n);
    }
    return held;
}

void PositionVote::apply(QImage& canvas, int x0, const std::vector<uint32_t>& held) const {
    if (!started_) return;
    std::vector<Decided> list;
    std::vector<uint32_t> pool;
    all(list, pool);
    size_t next = 0;
    for (const Decided& d : list) {
        const auto [at, n] = clipped(d, canvas, x0);
        if (n == 0) continue;
        const uint32_t* from = d.source ? held.data() + next : pool.data() + d.pixels + (at + x0 - d.x0);
        if (d.source) next += size_t(n);
        std::memcpy(canvas.scanLine(int(d.row)) + 4 * at, from, size_t(n) * 4);
    }
}

}  // namespace scroll
