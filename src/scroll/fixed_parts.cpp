#include "scroll/fixed_parts.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace scroll {

namespace {

constexpr int cells = Frame::cells;
constexpr int tile = 8;
// A fixed part is found from at least this many pixels that stayed while
// the content around them moved, and most of its box stayed: a playing
// video has stray equal pixels, never a box of them.
constexpr int minFixedPixels = 8;
constexpr double minStayedShare = 0.6;
// Soft edges and shadows of a floating part, taken in with it.
constexpr int maxRing = 12;
// The gap a bar may keep from the view's edge, and how near it its buttons lie.
constexpr int maxBorder = 3;
// The widest edge of a track along the page: its border lines and stripes.
constexpr int maxTrackEdge = 8;

// The two frames of a join, read pixel by pixel.
struct Join {
    const Frame& a;  // the older frame
    const Frame& b;  // the newer one: row y shows row y + s of a
    int64_t s, top, end;
    int width;
    uint32_t mask;

    uint32_t A(int x, int64_t y) const { return a.pixelRow(y)[x] & mask; }
    uint32_t B(int x, int64_t y) const { return b.pixelRow(y)[x] & mask; }
    // Whether b's row y can be checked against a (its content was at y + s),
    // and a's row y against b (its content went to y − s).
    bool bCheck(int64_t y) const { return y + s < end; }
    bool aCheck(int64_t y) const { return y - s >= top; }
    bool stayed(int x, int64_t y) const { return A(x, y) == B(x, y); }
    // As the rows' hashes tell: whether the bar zone of row y passed one
    // check as a whole, and whether it stayed and passed every check.
    bool zoneFollows(int64_t y, bool left) const {
        return (bCheck(y) && b.zoneHash(y, left) == a.zoneHash(y + s, left)) ||
               (aCheck(y) && a.zoneHash(y, left) == b.zoneHash(y - s, left));
    }
    bool zoneQuiet(int64_t y, bool left) const {
        return a.zoneHash(y, left) == b.zoneHash(y, left) &&
               (!bCheck(y) || b.zoneHash(y, left) == a.zoneHash(y + s, left)) &&
               (!aCheck(y) || a.zoneHash(y, left) == b.zoneHash(y - s, left));
    }
    bool bFails(int x, int64_t y) const { return bCheck(y) && B(x, y) != A(x, y + s); }
    bool aFails(int x, int64_t y) const { return aCheck(y) && A(x, y) != B(x, y - s); }
    // The same pixels at the same place, where content would have moved:
    // every check there fails. One that passes marks the shadow of a part
    // on the other side of the shift, content that only met the part.
    bool fixed(int x, int64_t y) const {
        return stayed(x, y) && (bCheck(y) || aCheck(y)) && (!bCheck(y) || bFails(x, y)) &&
               (!aCheck(y) || aFails(x, y));
    }
};

bool inside(const QRect& r, int x, int64_t y) { return r.contains(x, int(y)); }

// Whether the line of pixels just outside `r` on one side carries what did
// not follow the content: an edge's blend or a shadow. Partners inside `r`
// do not count, since they are the part itself.
bool ringLine(const Join& j, const QRect& r, int side) {
    auto pixelOff = [&](int x, int64_t y) {
        if (j.stayed(x, y) && !j.bFails(x, y) && !j.aFails(x, y)) return false;
        const bool bOff = j.bCheck(y) && !inside(r, x, y + j.s) && j.B(x, y) != j.A(x, y + j.s);
        const bool aOff = j.aCheck(y) && !inside(r, x, y - j.s) && j.A(x, y) != j.B(x, y - j.s);
        return bOff || aOff;
    };
    if (side < 2) {
        const int64_t y = side == 0 ? r.top() - 1 : r.bottom() + 1;
        if (y < j.top || y >= j.end) return false;
        for (int x = r.left(); x <= r.right(); ++x)
            if (pixelOff(x, y)) return true;
    } else {
        const int x = side == 2 ? r.left() - 1 : r.right() + 1;
        if (x < 0 || x >= j.width) return false;
        for (int64_t y = r.top(); y <= r.bottom(); ++y)
            if (pixelOff(x, y)) return true;
    }
    return false;
}

QRect grownByRing(const Join& j, QRect r) {
    const QRect start = r;
    for (bool grew = true; grew;) {
        grew = false;
        for (int side = 0; side < 4; ++side) {
            const bool room = side == 0   ? start.top() - r.top() < maxRing
                              : side == 1 ? r.bottom() - start.bottom() < maxRing
                              : side == 2 ? start.left() - r.left() < maxRing
                                          : r.right() - start.right() < maxRing;
            if (!room || !ringLine(j, r, side)) continue;
            if (side == 0) r.setTop(r.top() - 1);
            if (side == 1) r.setBottom(r.bottom() + 1);
            if (side == 2) r.setLeft(r.left() - 1);
            if (side == 3) r.setRight(r.right() + 1);
            grew = true;
        }
    }
    return r;
}

// Whether the columns [x0, x1] stay put from the top of the body to its
// bottom around rows [y0, y1] and hold more fixed pixels there: a panel
// beside the page, such as a sidebar, which the page never scrolls under.
// A plain margin above and below a floating part stays put too, but holds
// nothing fixed. A part that is itself most of the body's height is a panel.
bool panel(const Join& j, int x0, int x1, int64_t y0, int64_t y1) {
    int64_t more = 0;
    auto still = [&](int64_t y) {
        int64_t fixed = 0;
        for (int x = x0; x <= x1; ++x) {
            if (!j.stayed(x, y)) return false;
            fixed += j.fixed(x, y);
        }
        more += fixed;
        return true;
    };
    int64_t up = y0;
    while (up > j.top && still(up - 1)) --up;
    if (up > j.top) return false;
    int64_t down = y1;
    while (down + 1 < j.end && still(down + 1)) ++down;
    return down + 1 >= j.end && (more > 0 || 3 * (y1 - y0 + 1) >= 2 * (j.end - j.top));
}

// For each body row, the cells whose signature says the content did not
// follow exactly (equal signatures are equal sums); all cells in rows that
// neither frame shows elsewhere.
std::vector<uint32_t> offCells(const Join& j) {
    std::vector<uint32_t> out(size_t(j.end - j.top), 0);
    for (int64_t y = j.top; y < j.end; ++y) {
        const bool bc = j.bCheck(y), ac = j.aCheck(y);
        if (!bc && !ac) {
            out[size_t(y - j.top)] = ~0u;
            continue;
        }
        const auto& bs = j.b.rows()[size_t(y)];
        const auto& as = j.a.rows()[size_t(y)];
        const float* bFrom = bc ? j.a.rows()[size_t(y + j.s)].data() : nullptr;
        const float* aTo = ac ? j.b.rows()[size_t(y - j.s)].data() : nullptr;
        uint32_t m = 0;
        for (int c = 0; c < cells; ++c)
            m |= uint32_t((bFrom && bs[size_t(c)] != bFrom[c]) || (aTo && as[size_t(c)] != aTo[c])) << c;
        out[size_t(y - j.top)] = m;
    }
    return out;
}

// Rectangles of fixed pixels: looked for cell by cell where the signatures
// say the content did not follow, grouped by tiles, each checked and grown.
std::vector<QRect> findOverlays(const Join& j, const std::vector<uint32_t>& off, bool barOnLeft, int zone, int skip) {
    const int W = j.width;
    const int64_t H = j.b.height();
    const auto cols = signatureColumns(W, barOnLeft);
    int cellStart[cells], cellEnd[cells];
    for (int c = 0; c < cells; ++c) {
        cellStart[c] = cols.x0 + int((int64_t(cols.width) * c) / cells);
        cellEnd[c] = std::max(cellStart[c] + 1, cols.x0 + int((int64_t(cols.width) * (c + 1)) / cells));
    }
    // The columns outside the signature, at the bar edge, are always looked
    // at, but for a settled bar's own.
    const int zoneX0 = barOnLeft ? skip : std::min(cols.x0 + cols.width, W - zone);
    const int zoneX1 = barOnLeft ? std::max(cols.x0, zone) : W - skip;

    // The hashes cover the zone when it lies within the frames' own.
    const bool zoneHashed = zone <= j.b.barZone() && j.a.barZone() == j.b.barZone();
    const int tw = (W + tile - 1) / tile, th = int((H + tile - 1) / tile);
    std::vector<uint8_t> hit(size_t(tw) * size_t(th), 0);
    bool any = false;
    auto scan = [&](int x0, int x1, int64_t y) {
        const uint32_t* ar = j.a.pixelRow(y);
        const uint32_t* br = j.b.pixelRow(y);
        const uint32_t* below = j.bCheck(y) ? j.a.pixelRow(y + j.s) : nullptr;  // a's row that b's came from
        const uint32_t* above = j.aCheck(y) ? j.b.pixelRow(y - j.s) : nullptr;  // b's row that a's went to
        const uint32_t m = j.mask;
        for (int x = x0; x < x1; ++x) {
            const uint32_t av = ar[x] & m, bv = br[x] & m;
            if (av != bv) continue;
            if ((!below || bv != (below[x] & m)) && (!above || av != (above[x] & m))) {
                hit[size_t(y / tile) * tw + x / tile] = 1;
                any = true;
            }
        }
    };
    for (int64_t y = j.top; y < j.end; ++y) {
        if (!j.bCheck(y) && !j.aCheck(y)) continue;  // neither frame shows this content elsewhere
        const uint32_t m = off[size_t(y - j.top)];
        for (int c = 0; c < cells; ++c)
            if (m >> c & 1) scan(cellStart[c], cellEnd[c], y);
        if (zoneX0 < zoneX1 && !(zoneHashed && j.zoneFollows(y, barOnLeft))) scan(zoneX0, zoneX1, y);
    }
    if (!any) return {};

    // Groups of touching tiles, each a candidate.
    std::vector<QRect> out;
    std::vector<int> stack;
    for (int t0 = 0; t0 < tw * th; ++t0) {
        if (hit[size_t(t0)] != 1) continue;
        int tx0 = t0 % tw, tx1 = tx0, ty0 = t0 / tw, ty1 = ty0;
        stack.assign(1, t0);
        hit[size_t(t0)] = 2;
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            const int tx = t % tw, ty = t / tw;
            tx0 = std::min(tx0, tx), tx1 = std::max(tx1, tx), ty0 = std::min(ty0, ty), ty1 = std::max(ty1, ty);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = tx + dx, ny = ty + dy;
                    if (nx < 0 || ny < 0 || nx >= tw || ny >= th) continue;
                    uint8_t& h = hit[size_t(ny) * tw + nx];
                    if (h == 1) {
                        h = 2;
                        stack.push_back(ny * tw + nx);
                    }
                }
        }
        // The exact box of the fixed pixels in these tiles.
        const int px0 = tx0 * tile, px1 = std::min(W, (tx1 + 1) * tile);
        const int64_t py0 = std::max<int64_t>(j.top, ty0 * tile), py1 = std::min<int64_t>(j.end, (ty1 + 1) * tile);
        int n = 0, bx0 = W, bx1 = -1;
        int64_t by0 = H, by1 = -1;
        for (int64_t y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x)
                if (j.fixed(x, y)) {
                    ++n;
                    bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
                }
        if (n < minFixedPixels || bx1 - bx0 < 2 || by1 - by0 < 2) continue;
        int64_t stayed = 0;
        for (int64_t y = by0; y <= by1; ++y)
            for (int x = bx0; x <= bx1; ++x) stayed += j.stayed(x, y);
        const double area = double(bx1 - bx0 + 1) * double(by1 - by0 + 1);
        if (double(stayed) < minStayedShare * area) continue;
        if (panel(j, bx0, bx1, by0, by1)) continue;
        out.push_back(grownByRing(j, QRect(QPoint(bx0, int(by0)), QPoint(bx1, int(by1)))));
    }

    // Parts found in pieces are one part.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t p = 0; p < out.size() && !merged; ++p)
            for (size_t q = p + 1; q < out.size() && !merged; ++q)
                if (out[p].adjusted(-1, -1, 1, 1).intersects(out[q])) {
                    out[p] = out[p].united(out[q]);
                    out.erase(out.begin() + long(q));
                    merged = true;
                }
    }
    return out;
}

// Per column of the bar zone, counted over the body: what did not follow,
// what moved with the content, and whether the column is one fixed colour.
struct Column {
    int64_t off = 0;      // fixed, or changed other than by the shift
    int64_t against = 0;  // changed, and not by the shift: something moved over it
    int64_t moved = 0;    // an edge that moved with the content
    bool still = true;    // every pixel stayed
    bool even = true;     // one colour from top to bottom
    uint32_t colour = 0;
};

// All columns of the zone in one pass down the rows, each row read in order.
std::vector<Column> zoneColumns(const Join& j, const std::vector<uint32_t>& off, bool barOnLeft, bool left,
                                int limit, const std::vector<QRect>& floating) {
    const int W = j.width;
    // The signature's cells that lie wholly outside the zone.
    uint32_t beyond = 0;
    const auto sc = signatureColumns(W, barOnLeft);
    for (int c = 0; c < cells; ++c) {
        const int c0 = sc.x0 + int((int64_t(sc.width) * c) / cells), c1 = sc.x0 + int((int64_t(sc.width) * (c + 1)) / cells);
        if (left ? c0 >= limit : c1 <= W - limit) beyond |= 1u << c;
    }
    const int x0 = left ? 0 : W - limit;
    std::vector<Column> cols(static_cast<size_t>(limit));
    const bool hashed = limit == j.b.barZone() && j.a.barZone() == j.b.barZone();
    auto atX = [&](int x) -> Column& { return cols[size_t(left ? x : W - 1 - x)]; };
    for (int x = x0; x < x0 + limit; ++x) atX(x).colour = j.B(x, j.top);
    auto hits = [&](int x, int64_t y) {
        return std::any_of(floating.begin(), floating.end(), [&](const QRect& r) { return inside(r, x, y); });
    };
    auto rowHits = [&](int64_t y) {
        return std::any_of(floating.begin(), floating.end(), [&](const QRect& r) { return y >= r.top() && y <= r.bottom(); });
    };
    const uint32_t m = j.mask;
    for (int64_t y = j.top; y < j.end; ++y) {
        bool bc = j.bCheck(y), ac = j.aCheck(y);
        // A row whose content did not follow across most of the width (a
        // translucent header, a highlight) says nothing about a bar.
        // Nor does one where it did not follow in several cells beyond the
        // zone: a link's bubble in the corner reaches far out of it, a bar never.
        const uint32_t o = off[size_t(y - j.top)];
        if (std::popcount(o) > cells / 4 || std::popcount(o & beyond) >= 2) bc = ac = false;
        // Partners inside a floating part tell nothing about a pixel.
        const bool guard = rowHits(y) || (bc && rowHits(y + j.s)) || (ac && rowHits(y - j.s));
        // A row that stayed and followed, equal to the one above it, changes no count.
        if (!guard && hashed && y > j.top && j.zoneQuiet(y, left) && j.b.zoneHash(y, left) == j.b.zoneHash(y - 1, left))
            continue;
        const uint32_t* ar = j.a.pixelRow(y);
        const uint32_t* br = j.b.pixelRow(y);
        const uint32_t* bUp = y > j.top ? j.b.pixelRow(y - 1) : nullptr;
        const uint32_t* below = bc ? j.a.pixelRow(y + j.s) : nullptr;
        const uint32_t* above = ac ? j.b.pixelRow(y - j.s) : nullptr;
        for (int x = x0; x < x0 + limit; ++x) {
            Column& c = atX(x);
            const uint32_t av = ar[x] & m, bv = br[x] & m;
            c.even = c.even && bv == c.colour;
            if (guard && hits(x, y)) continue;
            const bool stayed = av == bv;
            c.still = c.still && stayed;
            if (!bc && !ac) continue;
            const bool bUse = bc && !(guard && hits(x, y + j.s));
            const bool aUse = ac && !(guard && hits(x, y - j.s));
            const bool bFail = bUse && bv != (below[x] & m);
            const bool aFail = aUse && av != (above[x] & m);
            if (stayed) {
                c.off += bFail || aFail;
            } else if (bFail || aFail) {
                ++c.off;
                ++c.against;
            } else if ((bUse || aUse) && bUp && bv != (bUp[x] & m)) {
                ++c.moved;
            }
        }
    }
    return cols;
}

// The band at the bar edge: columns from the edge (after a small gap) that
// hold pixels that did not follow and hardly any that moved with the content,
// ended by content or by a plain page, and with its inner border lines.
int findBand(const Join& j, const std::vector<uint32_t>& offCells, bool barOnLeft, bool left, int limit,
             const std::vector<QRect>& overlays) {
    const int W = j.width;
    // Where the whole zone followed the content in every row, nothing in it
    // stayed against it: no bar, and no need to read its pixels.
    if (limit == j.b.barZone() && j.a.barZone() == j.b.barZone()) {
        bool off = false;
        for (int64_t y = j.top; y < j.end && !off; ++y)
            off = (j.bCheck(y) || j.aCheck(y)) && !j.zoneFollows(y, left);
        if (!off) return 0;
    }
    // Floating parts away from the edge are not the bar; its end buttons touch it.
    std::vector<QRect> floating;
    for (const QRect& r : overlays) {
        const int gap = left ? r.left() : W - 1 - r.right();
        if (gap > maxBorder) floating.push_back(r);
    }
    const std::vector<Column> cols = zoneColumns(j, offCells, barOnLeft, left, limit, floating);
    auto at = [&](int e) -> const Column& { return cols[size_t(e)]; };
    // A thumb's edge may meet a pixel of its own colour where the content
    // would have gone; content moves in far more places than that.
    auto bar = [&](const Column& c) { return c.off > 0 && c.moved * 16 <= c.off; };

    int e = 0;
    while (e < maxBorder && e < limit && !bar(at(e)) && at(e).moved == 0) ++e;
    if (e >= limit || !bar(at(e))) return 0;
    int64_t against = 0;
    while (e < limit && bar(at(e))) against += at(e++).against;
    if (e >= limit || against == 0) return 0;  // as wide as the zone: a fixed panel, not a bar
    // The track's edge towards the page: runs of columns that stay put, each
    // of one colour (a flat stripe, a border line). The last such run before
    // the page's content is the page's own margin when it is wider than a
    // line at two pixels a point, and one that runs across the zone always is.
    int x = e;
    while (x < limit && at(x).still && at(x).even) {
        int run = 1;
        while (x + run < limit && at(x + run).still && at(x + run).even && at(x + run).colour == at(x).colour) ++run;
        if (x + run >= limit || x + run - e > maxTrackEdge) break;
        const Column& next = at(x + run);
        if (run >= maxBorder && !(next.still && next.even)) break;
        x += run;
    }
    return x;
}

}  // namespace

FixedParts findFixedParts(const Frame& prev, const Frame& cur, int64_t shift, int64_t top, int64_t bottom,
                          bool barOnLeft, Bands known, Bands settled) {
    FixedParts out;
    if (!prev.comparableWith(cur) || shift <= 0) return out;
    const Join j{prev, cur, shift, top, cur.height() - bottom, int(cur.width()), cur.pixelMask() & prev.pixelMask()};
    if (j.end - j.top < 2) return out;
    const int limit = cur.barZone();
    const std::vector<uint32_t> off = offCells(j);
    std::vector<QRect> overlays = findOverlays(j, off, barOnLeft, limit, settled.at(barOnLeft));
    Bands band;
    for (bool left : {true, false}) {
        out.bands.at(left) = settled.at(left) > 0 ? settled.at(left) : findBand(j, off, barOnLeft, left, limit, overlays);
        band.at(left) = std::max(out.bands.at(left), known.at(left));
    }
    // Parts within a bar's band are the bar's own: its buttons.
    for (const QRect& r : overlays)
        if (r.right() >= band.left && r.left() < j.width - band.right) out.overlays.push_back(r);
    return out;
}

}  // namespace scroll
