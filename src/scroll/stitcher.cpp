/*
 * Keeps raw pieces of the page while frames arrive and corrects them only when the picture is
 * composed. add compares a new frame with last_ row by row in place, then findShift searches for
 * the vertical movement; a forward shift stores the strip that came into view and makes the frame
 * the new last_, while a still, backward or lost frame leaves last_ as the reference. For each
 * join noteJoin records bar widths and floating parts, and takePatches looks for the rows those
 * parts hid in another frame. compose lays the first frame, the strips and the last footer on a
 * canvas, then applies patches and votes.
 */
#include "scroll/stitcher.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "scroll/eight_bit.h"
#include "scroll/row_kernels.h"

namespace scroll {

namespace {

constexpr int cells = Frame::cells;
// Mean change per sampled row up to which a cell counts as static.
constexpr float staticCell = 0.4f;
constexpr float blankRange = 1.0f;
constexpr float acceptBest = 3.0f;

// Rows [from, to) of a frame relative to their own mean over the chosen
// cells; the buffers are kept per thread since a search runs per frame.
const float* centred(const Frame& f, int64_t from, int64_t to, const float* mask, float k, std::vector<float>& buf) {
    // Sized for the whole frame although only [from, to) is written, so the result is indexed by
    // the frame's own row numbers: row y starts at y * cells. The pointer holds until the same
    // buffer is used again on this thread.
    buf.resize(size_t(f.height()) * cells);
    kernels::active().centre(f.rows()[size_t(from)].data(), int(to - from), mask, k, buf.data() + from * cells);
    return buf.data();
}

// Cells that take part: those that moved between the frames, minus the edge
// cells of every static area, with blank cells added back.
void chooseCells(const Frame& cur, const Frame& prev, int64_t top, int64_t bottom, float* mask, int* k) {
    const int64_t H = cur.height();
    double sum[cells] = {};
    float lo[cells], hi[cells];
    std::fill(lo, lo + cells, FLT_MAX);
    std::fill(hi, hi + cells, -FLT_MAX);
    int64_t D = 0;
    // Every second row is sampled. findShift calls this with at least 17 body rows, so D is at
    // least 9 and the division below never meets zero.
    for (int64_t y = top; y < H - bottom; y += 2, ++D) {
        const auto& a = cur.rows()[size_t(y)];
        const auto& b = prev.rows()[size_t(y)];
        for (int c = 0; c < cells; ++c) {
            sum[c] += std::fabs(a[c] - b[c]);
            lo[c] = std::min(lo[c], a[c]);
            hi[c] = std::max(hi[c], a[c]);
        }
    }
    bool isStatic[cells], moving[cells];
    int nMoving = 0;
    for (int c = 0; c < cells; ++c) isStatic[c] = sum[c] / double(D) <= staticCell;
    for (int c = 0; c < cells; ++c) {
        // A cell beside a static one is dropped too, since static content may reach part of the
        // way into it.
        moving[c] = !isStatic[c] && !(c > 0 && isStatic[c - 1]) && !(c < cells - 1 && isStatic[c + 1]);
        nMoving += moving[c];
    }
    *k = 0;
    for (int c = 0; c < cells; ++c) {
        // With fewer than 8 moving cells there is too little left to compare, so every cell takes
        // part, as it does when nothing is static.
        const bool all = nMoving == cells || nMoving < 8;
        const bool take = all || moving[c] || hi[c] - lo[c] < blankRange;
        mask[c] = take ? 1.0f : 0.0f;
        *k += take;
    }
}

}  // namespace

Stitcher::Stitcher(int64_t maxPixels, bool barOnLeft) : maxPixels_(maxPixels), barOnLeft_(barOnLeft) {}

float Stitcher::diff(const Frame::Signature& a, const Frame::Signature& b, const std::vector<int>& list) {
    // The list must not be empty and must name each cell once: k counts its entries, while the
    // mask marks a repeated cell only once, and the sum is divided by k.
    float mask[cells] = {};
    for (int c : list) mask[c] = 1.0f;
    const float k = float(list.size());
    float ca[cells], cb[cells];
    const auto& kt = kernels::active();
    kt.centre(a.data(), 1, mask, k, ca);
    kt.centre(b.data(), 1, mask, k, cb);
    return kt.absDiffSum(ca, cb) / k;
}

std::optional<int64_t> Stitcher::findShift(const Frame& cur, const Frame& prev, int64_t top, int64_t bottom) {
    const int64_t H = cur.height();
    const int64_t t = H - top - bottom;
    if (t < 17) return std::nullopt;
    // At least S rows must overlap, which caps the shift at M. With a body of 600 rows S is 100
    // and M is 500; with the minimum of 17 rows S is 16 and only a shift of 1 can be tried.
    const int64_t S = std::max<int64_t>(16, t / 6);
    const int64_t M = t - S;
    if (M <= 0) return std::nullopt;

    float mask[cells];
    int k = 0;
    chooseCells(cur, prev, top, bottom, mask, &k);
    thread_local std::vector<float> curBuf, prevBuf;
    const float* C = centred(cur, top, H - bottom, mask, float(k), curBuf);
    const float* P = centred(prev, top, H - bottom, mask, float(k), prevBuf);
    const float* cv = cur.rowVar().data();
    const float* pv = prev.rowVar().data();
    const auto& kt = kernels::active();

    const int64_t step = t > 400 ? 3 : 1;
    // A shift with too few compared rows keeps FLT_MAX here, so it can become neither the best nor
    // the second best.
    std::vector<float> score(size_t(M + 1), FLT_MAX);
    float best = FLT_MAX;
    std::optional<int64_t> bestShift;
    for (int64_t w = 1; w <= M; ++w) {
        // The limit follows the best mean so far: a best of 2.0 gives 16.0. In double, the
        // starting FLT_MAX can be multiplied without overflow.
        const double stopAbove = 4.0 * double(best) + 8.0;
        // Row y of cur is held against row y + w of prev, so y ends w rows early to keep prev's
        // row above the footer.
        const auto r = kt.pairs(C, P, cv, pv, int(top), int(H - bottom - w), int(step), int(w), float(k), 25, stopAbove);
        // A twentieth of the sampled rows must count, and never fewer than 6. For 600 rows at step
        // 3, w = 60 leaves 180 samples and asks for 9; w = 500 leaves 33 and asks for 6.
        int64_t R = ((H - bottom - w - top) / step) / 20;
        if (R < 7) R = 6;
        if (r.count >= R) {
            score[size_t(w)] = float(r.sum / r.count);
            if (score[size_t(w)] < best) {
                best = score[size_t(w)];
                bestShift = w;
            }
        }
    }

    // Content that repeats matches about as well elsewhere and is refused.
    if (!bestShift || best > acceptBest) return std::nullopt;
    // Shifts within 3 rows of the best are its own neighbourhood, not rivals. A best of 2.0 needs
    // every other score to be at least 3.0; a best of 0.1 needs 0.7.
    float second = FLT_MAX;
    for (int64_t w = 1; w <= M; ++w)
        if (std::llabs(w - *bestShift) > 3) second = std::min(second, score[size_t(w)]);
    if (second - best < std::max(0.6f, best * 0.5f)) return std::nullopt;

    if (t > 400) {
        // The search above read only every third row of a tall body. Here all rows are read for
        // the few shifts around the winner, which may move it by up to 3 rows.
        float refined = FLT_MAX;
        int64_t at = *bestShift;
        for (int64_t n = std::max<int64_t>(1, *bestShift - 3); n <= std::min(*bestShift + 3, M); ++n) {
            const auto r = kt.pairs(C, P, cv, pv, int(top), int(H - bottom - n), 1, int(n), float(k), INT_MAX, 0);
            if (r.count == 0) continue;
            const float mean = float(r.sum / r.count);
            if (mean < refined) {
                refined = mean;
                at = n;
            }
        }
        bestShift = at;
    }
    return bestShift;
}

StepResult Stitcher::add(const QImage& picture) {
    if (isFull_) return StepResult::full();
    auto made = Frame::make(picture, barOnLeft_);
    if (!made) return StepResult::lost();
    auto frame = std::make_shared<const Frame>(std::move(*made));
    if (!last_) {
        first_ = last_ = frame;
        bodyHeight_ = frame->height();
        return StepResult::first();
    }
    // A frame of another size cannot be compared row by row. It is dropped and last_ stays, so a
    // later frame of the right size can still join.
    if (frame->width() != last_->width() || frame->height() != last_->height()) return StepResult::lost();

    const Frame& cur = *frame;
    const std::shared_ptr<const Frame> joinedLast = last_;  // prev outlives last_ being replaced
    const Frame& prev = *joinedLast;
    const int64_t H = cur.height();
    int64_t i = 0;
    while (i < H && cur.rowDiff(i, prev, i) <= tolerance_) ++i;
    if (i == H) return StepResult::still();
    // Stopping at i keeps the two unchanged margins from overlapping. Row i is known to differ, so
    // changed is at least 1.
    int64_t j = 0;
    while (H - 1 - j >= i && cur.rowDiff(H - 1 - j, prev, H - 1 - j) <= tolerance_) ++j;
    const int64_t changed = H - i - j;

    int64_t e, f;
    std::optional<int64_t> s;
    if (top_ == -1) {
        // Until the first join the unchanged margins are only candidates for header and footer,
        // each held to a third of the frame, because blank page rows look unchanged as well.
        e = std::min(H / 3, i);
        f = std::min(H / 3, j);
        s = findShift(cur, prev, e, f);
        if (!s && e + f >= 1) {
            // The margins may have been page content that happened to match. If the whole frame
            // gives a shift, the view is taken to have no fixed bands.
            s = findShift(cur, prev, 0, 0);
            if (s) e = f = 0;
        }
    } else {
        e = top_;
        f = bottom_;
        s = findShift(cur, prev, top_, bottom_);
        // A header that changed (a shadow appearing once scrolled) may hide the shift.
        if (!s && top_ >= 1) s = findShift(cur, prev, 0, bottom_);
    }

    if (!s) {
        // Only a small band changed, such as a hover highlight: not a scroll.
        if (changed < H / 5) return StepResult::still();
        // With the frames swapped, a match means the view went back by that many rows. Nothing is
        // stored, so the next frame is still measured against the furthest joined one.
        auto r = findShift(prev, cur, e, f);
        if (!r && e + f >= 1) r = findShift(prev, cur, 0, 0);
        return r ? StepResult::back(int(*r)) : StepResult::lost();
    }

    // Checked before anything is appended, so compose never exceeds the limit.
    const int64_t current = top_ == -1 ? H : height();
    if ((current + *s) * cur.width() > maxPixels_) {
        // Stays set: every later add returns full at once, even for a smaller shift that would
        // fit.
        isFull_ = true;
        return StepResult::full();
    }
    // The new rows lie just above the footer. With H = 900, f = 50 and a shift of 120 they are
    // rows 730 to 849.
    auto strip = copyRows(cur.image(), H - f - *s, *s);
    if (!strip) return StepResult::lost();
    // The bands are settled once, and only after the strip was copied, so a failed copy leaves the
    // stitcher as it was. The body shrinks by both bands, which keeps height() at H until the
    // shift is added.
    if (top_ == -1) {
        top_ = e;
        bottom_ = f;
        bodyHeight_ = H - e - f;
    }
    // Must run before strips_, lastAt_ and lastFrom_ change, since it reads them as the
    // description of prev.
    noteJoin(prev, cur, *s);
    if (strips_.empty()) vote_.begin(prev, cur, top_, H - bottom_, barOnLeft_);
    strips_.push_back(std::move(*strip));
    bodyHeight_ += *s;
    last_ = frame;
    // Shifts of 120 and 80 put last_'s row 0 at picture row 200. After the first of them, in the
    // 900-row example, lastAt_ 120 plus lastFrom_ 730 is 850, exactly where the first frame's part
    // ended.
    lastAt_ += *s;
    lastFrom_ = H - bottom_ - *s;
    vote_.add(cur, prev, lastAt_, *s, bandSeen_);
    return StepResult::added(int(*s));
}

void Stitcher::noteJoin(const Frame& prev, const Frame& cur, int64_t shift) {
    const int64_t H = cur.height(), bodyEnd = H - bottom_;
    const FixedParts parts = findFixedParts(prev, cur, shift, top_, bottom_, barOnLeft_, bandSeen_, bands());
    for (bool left : {true, false})
        if (parts.bands.at(left) > 0) {
            ++bandJoins_.at(left);
            bandSeen_.at(left) = std::max(bandSeen_.at(left), parts.bands.at(left));
        }
    // The floating parts over prev are all known now, from its join and this one.
    std::vector<QRect> cover = lastCover_;
    cover.insert(cover.end(), parts.overlays.begin(), parts.overlays.end());
    takePatches(covered_, prev, lastAt_, cover, patches_);
    // What prev gave the picture under them waits for a later frame.
    const int64_t from = strips_.empty() ? top_ : lastFrom_;
    // Only rows that prev itself gave the picture are queued; the rest came from an earlier frame.
    // QRect's right and bottom are inclusive, hence the + 1 for the half-open spans.
    for (const QRect& r : cover) {
        const int64_t y0 = std::max<int64_t>(from, r.top()), y1 = std::min<int64_t>(bodyEnd, r.bottom() + 1);
        if (y0 < y1) covered_.push_back({r.left(), r.right() + 1, lastAt_ + y0, lastAt_ + y1});
    }
    // Replaced last, because the old value was still needed as cover over prev. cur is prev in the
    // next join.
    lastCover_ = parts.overlays;
}

void Stitcher::takePatches(std::vector<Covered>& wanted, const Frame& frame, int64_t at,
                           const std::vector<QRect>& cover, std::vector<Patch>& into) const {
    const int64_t bodyEnd = frame.height() - bottom_;
    std::vector<Covered> left;
    for (const Covered& w : wanted) {
        // One overlapping cover rectangle rules out the whole row of the wanted span, even if it
        // hides only some of its columns.
        auto seen = [&](int64_t row) {
            const int64_t y = row - at;
            if (y < top_ || y >= bodyEnd) return false;
            return std::none_of(cover.begin(), cover.end(), [&](const QRect& r) {
                return y >= r.top() && y <= r.bottom() && r.left() < w.x1 && w.x0 <= r.right();
            });
        };
        // Splits the span into runs that are wholly shown or wholly hidden. With at = 900 and a
        // body ending at row 130, wanted rows 1000 to 1039 give a patch for 1000 to 1029 and leave
        // the last ten waiting. A failed copy also keeps its run waiting.
        for (int64_t row = w.row0; row < w.row1;) {
            int64_t end = row + 1;
            const bool ok = seen(row);
            while (end < w.row1 && seen(end) == ok) ++end;
            std::optional<QImage> pixels;
            if (ok) pixels = copyRows(frame.image().copy(w.x0, int(row - at), w.x1 - w.x0, int(end - row)), 0, end - row);
            if (pixels) into.push_back({w.x0, row, std::move(*pixels)});
            else left.push_back({w.x0, w.x1, row, end});
            row = end;
        }
    }
    wanted = std::move(left);
}

Bands Stitcher::bands() const {
    Bands b;
    // A band seen in a single join could be chance, so it is not cut until a second join shows it.
    for (bool left : {true, false}) b.at(left) = bandJoins_.at(left) >= 2 ? bandSeen_.at(left) : 0;
    return b;
}

int64_t Stitcher::height() const {
    if (!first_) return 0;
    // The −1 of unsettled bands counts as 0. For H = 900 with bands of 60 and 50 the body is 790;
    // a shift of 120 makes the total 1020.
    return std::max<int64_t>(top_, 0) + bodyHeight_ + std::max<int64_t>(bottom_, 0);
}

std::optional<QImage> Stitcher::lastStrip() const {
    // The strip as captured, at full view width: neither the bar cut nor the patches of compose
    // are in it.
    if (strips_.empty()) return std::nullopt;
    return strips_.back();
}

std::optional<QImage> Stitcher::head() const {
    if (!first_) return std::nullopt;
    if (top_ == -1) return first_->image();
    return copyRows(first_->image(), 0, first_->height() - std::max<int64_t>(bottom_, 0));
}

std::optional<QImage> Stitcher::compose() const {
    if (!first_ || !last_) return std::nullopt;
    if (strips_.empty()) return first_->image();
    const QImage& firstPicture = first_->image();
    // Deeper captures were narrowed into eightBitSpace; the canvas shares it.
    const QColorSpace space = firstPicture.colorSpace().isValid() ? eightBitSpace(firstPicture) : QColorSpace();
    // Read once, so the canvas width and the left offset x0 of every piece agree.
    const Bands cut = bands();
    const int x0 = cut.left;
    QImage canvas = eightBitCanvas(int(first_->width()) - cut.left - cut.right, int(height()));
    if (canvas.isNull()) return std::nullopt;

    // Each piece is written straight into the canvas: no second copy of the page.
    const int64_t headRows = first_->height() - std::max<int64_t>(bottom_, 0);
    if (!drawRows(firstPicture, 0, headRows, space, canvas, 0, x0)) return std::nullopt;
    int64_t y = headRows;
    for (const QImage& strip : strips_) {
        if (!drawRows(strip, 0, strip.height(), space, canvas, y, x0)) return std::nullopt;
        y += strip.height();
    }
    if (bottom_ > 0 && !drawRows(last_->image(), last_->height() - bottom_, bottom_, space, canvas, y, x0))
        return std::nullopt;

    // Where most views agreed with these rows, they stay whatever follows.
    const std::vector<uint32_t> held = vote_.hold(canvas, x0);

    // The page under floating parts, from the frames that showed it; the
    // last frame's own parts are known from its join alone.
    std::vector<Covered> wanted = covered_;
    std::vector<Patch> fromLast;
    // Works on a copy of covered_ and a local list, so compose changes no state and can be called
    // again between frames.
    takePatches(wanted, *last_, lastAt_, lastCover_, fromLast);
    const std::vector<Patch>* lists[] = {&patches_, &fromLast};
    for (const std::vector<Patch>* list : lists)
        for (const Patch& p : *list) {
            // Patch columns are view columns, while the canvas starts at view column x0. With x0 =
            // 12, a patch from column 0 loses its first 12 columns and lands at canvas column 0;
            // one wholly inside a cut band gives from >= to and is skipped.
            const int from = std::max(0, x0 - p.x0), to = std::min(p.pixels.width(), canvas.width() + x0 - p.x0);
            for (int r = 0; r < p.pixels.height() && from < to; ++r)
                std::memcpy(canvas.scanLine(int(p.row) + r) + 4 * (p.x0 + from - x0), p.pixels.constScanLine(r) + 4 * from,
                            size_t(to - from) * 4);
        }
    // Then, wherever the views of a place disagree, the ones that agree.
    vote_.apply(canvas, x0, held);
    if (space.isValid()) canvas.setColorSpace(space);
    return canvas;
}

}  // namespace scroll
