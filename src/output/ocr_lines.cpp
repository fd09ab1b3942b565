#include "output/ocr_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "output/ocr_ink.h"

namespace OCR {

namespace {

bool ideograph(char16_t u) { return (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF); }
bool kana(char16_t u) { return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F); }
// Full-width punctuation and brackets: their blank half is part of the glyph.
bool cjkPunctuation(char16_t u) {
    return (u >= 0x3000 && u <= 0x303F) || u == 0x30FB || (u >= 0xFF01 && u <= 0xFF0F) || (u >= 0xFF1A && u <= 0xFF20) ||
           (u >= 0xFF3B && u <= 0xFF40) || (u >= 0xFF5B && u <= 0xFF65);
}
bool cjk(char16_t u) { return ideograph(u) || kana(u) || cjkPunctuation(u) || (u >= 0xFF00 && u <= 0xFFEF); }

// Blank widths in character widths: below `none` never a space, from `space`
// on always one, between them the recogniser's own word break decides.
// Measured on Noto Sans CJK at 11–16 px, light and dark: between Latin
// letters of one word up to 0.22 (0.25 for "mp" at 11 px), a word space from
// 0.25 (0.20 before a "j"); between a CJK character and a Latin one at most
// 0.20 without a space ("と2"), at least 0.26 with one.
struct Thresholds {
    double none, space;
};
constexpr Thresholds latin{0.17, 0.27}, mixed{0.23, 0.23};

}  // namespace

Break breakBetween(const QString& left, const QString& right, double gap, double em, bool wordBreak) {
    if (em <= 0 || left.isEmpty() || right.isEmpty()) return Break::None;
    const double width = gap / em;
    if (width >= columnGap) return Break::Column;
    const char16_t a = left.back().unicode(), b = right.front().unicode();
    if ((cjk(a) && cjk(b)) || cjkPunctuation(a) || cjkPunctuation(b)) return Break::None;
    const Thresholds t = cjk(a) || cjk(b) ? mixed : latin;
    if (width >= t.space || (width >= t.none && wordBreak)) return Break::Space;
    return Break::None;
}

double characterWidth(const Ink& ink, const std::vector<Symbol>& symbols) {
    // How much of the font's size the ink of each kind of character fills
    // (Noto Sans CJK; other screen fonts are close): ideographs 0.9, kana
    // 0.8, capitals and digits 0.74, lower-case letters with an ascender
    // 0.8. Heights only: the symbols' horizontal extents are too rough.
    std::vector<double> estimates;
    QRect all;
    for (const Symbol& s : symbols) {
        all |= s.box;
        if (s.text.size() != 1) continue;
        const char16_t u = s.text.front().unicode();
        const double h = ink.inkHeight(s.box);
        if (h <= 0) continue;
        if (ideograph(u)) estimates.push_back(h / 0.9);
        else if (kana(u) && !QStringLiteral("ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮーへヘ").contains(s.text.front())) estimates.push_back(h / 0.8);
        else if ((u >= 'A' && u <= 'Z' && u != 'J' && u != 'Q') || (u >= '0' && u <= '9')) estimates.push_back(h / 0.74);
        else if (u == 'b' || u == 'd' || u == 'h' || u == 'k' || u == 'l') estimates.push_back(h / 0.8);
    }
    if (estimates.empty()) {
        const double h = ink.inkHeight(all);
        return h > 0 ? h : all.height();
    }
    std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

namespace {

struct Row {
    QRect box;
    std::vector<EngineLine> lines;
};

QRect boxOf(const EngineLine& line) {
    QRect box;
    for (const Symbol& s : line) box |= s.box;
    return box;
}

bool sameRow(const QRect& a, const QRect& b) {
    const double dy = std::abs(a.center().y() - b.center().y());
    return dy < 0.5 * std::min(a.height(), b.height());
}

bool wideChar(const QString& text) { return !text.isEmpty() && text.front().unicode() >= 0x2E80; }
bool wideChar(QChar c) { return c.unicode() >= 0x2E80; }

// The width of a character's ink in character widths, from narrowest to
// widest (Noto Sans CJK, with room for other screen fonts).
std::pair<double, double> widthRange(const QString& text) {
    if (text.size() != 1) return {0, 2.0 * text.size()};
    const char16_t u = text.front().unicode();
    if (cjkPunctuation(u)) return {0, 1.05};
    if (ideograph(u)) return {0.7, 1.05};
    if (u >= 0x2E80) return {0.45, 1.05};
    const QChar c = text.front();
    if (QStringLiteral(".,:;'\"`!|il1Ijft()[]{}r-").contains(c)) return {0, 0.45};
    if (QStringLiteral("mwMW%@").contains(c)) return {0.55, 1.0};
    if (c.isLower()) return {0.33, 0.7};
    if (c.isUpper()) return {0.35, 0.85};
    if (c.isDigit()) return {0.3, 0.6};
    return {0.1, 0.9};
}

// Where each symbol's glyph lies in the picture. The recogniser's symbol
// boxes are rough: they start where the network emitted the character,
// which drifts up to a glyph late and back. So the glyphs are found as runs
// of inked columns and the symbols laid on them in order at the least cost
// (dynamic programming over symbols × runs), judged mostly by whether each
// glyph is as wide as its character can be: a CJK character may take
// several runs (its radicals), touching letters share one, a run the
// recogniser did not read (an icon, a bullet) is left out.
void align(std::span<Symbol> symbols, std::span<const Ink::Run> runs, const Ink::Columns& columns, double em) {
    const size_t n = symbols.size(), m = runs.size();
    // A row of a photograph read as text is not worth the table's memory.
    if (n == 0 || m == 0 || em <= 0 || n * m > 500'000) return;
    constexpr size_t mostRuns = 4, mostSymbols = 3;  // in one glyph cluster
    // Costs in character widths: two symbols on one run (touching letters),
    // a run nobody reads, a Latin letter in several runs, a CJK one.
    constexpr double share = 0.25, shareCjk = 0.4, shareMixed = 1.5, skip = 0.8, splitLatin = 0.4, splitCjk = 0.05;
    const auto width = [&](size_t first, size_t last) { return (runs[last].last - runs[first].first + 1) / em; };
    // A cluster of glyphs: symbols [i, i + q) on runs [j, j + k).
    const auto clusterCost = [&](size_t i, size_t q, size_t j, size_t k) {
        double least = 0, most = 0, split = 0;
        bool anyWide = false, anyNarrow = false;
        for (size_t t = i; t < i + q; ++t) {
            const auto [l, h] = widthRange(symbols[t].text);
            least += l, most += h;
            const bool wide = wideChar(symbols[t].text);
            split = std::max(split, wide ? splitCjk : splitLatin);
            anyWide = anyWide || wide;
            anyNarrow = anyNarrow || !wide;
        }
        // Implausible widths cost their excess twice.
        const double w = width(j, j + k - 1);
        double c = 2 * (std::max(0.0, least - w) + std::max(0.0, w - most)) + (anyWide && anyNarrow ? shareMixed : anyWide ? shareCjk : share) * double(q - 1) +
                   split * double(k - 1);
        // The cluster's middle should lie in its symbols' boxes, but the boxes
        // are often a glyph late: a weak preference only, order and widths
        // decide.
        const double middle = (runs[j].first + runs[j + k - 1].last) / 2.0;
        const double left = symbols[i].box.left(), right = symbols[i + q - 1].box.right();
        const double off = std::max({0.0, left - middle, middle - right}) / em;
        c += 0.3 * std::max(0.0, off - 0.8) + 0.02 * off;
        // The recogniser's word breaks between Latin letters are mostly
        // right: a wide gap inside one of its words, or letters touching
        // across one of its breaks, is unlikely.
        for (size_t t = i + 1; t < i + q; ++t)
            if (symbols[t].startsWord && !wideChar(symbols[t - 1].text) && !wideChar(symbols[t].text)) c += 0.3;
        if (i > 0 && j > 0 && !wideChar(symbols[i - 1].text) && !wideChar(symbols[i].text)) {
            const double gap = columns.blank(runs[j - 1].last, runs[j].first) / em;
            if (!symbols[i].startsWord && gap >= latin.space) c += 0.4;
        }
        return c;
    };
    constexpr double none = 1e18;
    struct Step {
        size_t i = 0, j = 0;
    };
    // cost[i][j]: the first i symbols laid on (or past) the first j runs.
    std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, none));
    std::vector<std::vector<Step>> from(n + 1, std::vector<Step>(m + 1));
    cost[0][0] = 0;
    for (size_t i = 0; i <= n; ++i)
        for (size_t j = 0; j <= m; ++j) {
            const double c = cost[i][j];
            if (c >= none) continue;
            auto relax = [&](size_t i2, size_t j2, double add) {
                if (c + add < cost[i2][j2]) cost[i2][j2] = c + add, from[i2][j2] = {i, j};
            };
            if (j < m) relax(i, j + 1, skip + width(j, j));
            for (size_t q = 1; q <= mostSymbols && i + q <= n; ++q)
                for (size_t k = 1; k <= mostRuns && j + k <= m; ++k) relax(i + q, j + k, clusterCost(i, q, j, k));
        }
    // Walk back, giving each symbol the extent of its cluster.
    size_t i = n, j = m;
    while (i > 0) {
        const Step f = from[i][j];
        for (size_t t = f.i; t < i; ++t)
            symbols[t].box.setCoords(runs[f.j].first, symbols[t].box.top(), runs[j - 1].last, symbols[t].box.bottom());
        i = f.i, j = f.j;
    }
}

// Aligns each stretch of the row between column gaps on its own: no symbol
// is laid across a gap, and the work grows with the stretches, not the row.
void alignRow(std::vector<Symbol>& symbols, const Ink::Columns& columns, double em) {
    const std::vector<Ink::Run>& runs = columns.runs;
    std::vector<size_t> starts{0};  // first run of each stretch
    for (size_t j = 1; j < runs.size(); ++j)
        if (columns.blank(runs[j - 1].last, runs[j].first) >= columnGap * em) starts.push_back(j);
    starts.push_back(runs.size());
    // Each symbol to the stretch nearest its box, in order.
    std::vector<size_t> stretch(symbols.size());
    size_t at = 0;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const double middle = symbols[i].box.center().x();
        const auto distance = [&](size_t g) {
            return std::max({0.0, runs[starts[g]].first - middle, middle - runs[starts[g + 1] - 1].last});
        };
        while (at + 2 < starts.size() && distance(at + 1) < distance(at)) ++at;
        stretch[i] = at;
    }
    for (size_t i = 0; i < symbols.size();) {
        size_t end = i;
        while (end < symbols.size() && stretch[end] == stretch[i]) ++end;
        const size_t g = stretch[i];
        align(std::span(symbols).subspan(i, end - i), std::span(runs).subspan(starts[g], starts[g + 1] - starts[g]), columns, em);
        i = end;
    }
}

// A terminal's or a code editor's run of text: every character in a cell
// of one fixed pitch, wide (CJK) characters in two. There a narrow glyph
// ("-", ":", "i") leaves blank room in its cell that is no space; only a
// whole empty cell is one.
struct Grid {
    double pitch = 0, origin = 0;  // origin: where some cell starts
};

int cellsOf(const QString& text) {
    int n = 0;
    for (const QChar c : text) n += wideChar(c) ? 2 : 1;
    return n;
}

// Where each symbol's cells start, in pixels, if it sits on a grid: its
// glyph's middle less half its cells. Symbols laid on one glyph cluster
// share its extent evenly.
std::vector<double> cellStarts(const std::vector<Symbol>& symbols, double pitch) {
    std::vector<double> start(symbols.size());
    for (size_t i = 0; i < symbols.size();) {
        size_t end = i + 1;
        while (end < symbols.size() && symbols[end].box.left() == symbols[i].box.left() && symbols[end].box.right() == symbols[i].box.right()) ++end;
        const double left = symbols[i].box.left(), width = symbols[i].box.width();
        for (size_t t = i; t < end; ++t) start[t] = left + width * (double(t - i) + 0.5) / double(end - i) - cellsOf(symbols[t].text) * pitch / 2;
        i = end;
    }
    return start;
}

// Each symbol's first cell on `grid`, in order, none when too many of the
// symbols sit off it. Glyphs sit in their cells to a pixel or so; CJK ones
// less closely.
std::optional<std::vector<int>> cellsOn(const Grid& grid, const std::vector<Symbol>& symbols) {
    const std::vector<double> start = cellStarts(symbols, grid.pitch);
    std::vector<int> cell;
    size_t off = 0;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const double at = (start[i] - grid.origin) / grid.pitch;
        if (std::abs(at - std::round(at)) > (wideChar(symbols[i].text) ? 0.35 : 0.25)) ++off;
        int c = int(std::lround(at));
        if (i > 0) c = std::max(c, cell.back() + cellsOf(symbols[i - 1].text));
        cell.push_back(c);
    }
    if (off * 5 > symbols.size()) return std::nullopt;
    return cell;
}

std::vector<Symbol> narrowOf(const std::vector<Symbol>& symbols) {
    std::vector<Symbol> narrow;
    for (const Symbol& s : symbols)
        if (!wideChar(s.text) && s.text.size() == 1) narrow.push_back(s);
    return narrow;
}

// How far narrow glyphs' starts lie from the cells' starts, on average, in
// cells: 0.25 for glyphs that ignore the grid. Monospace lines measure up
// to 0.06, proportional ones from 0.08 (over a dozen glyphs or more: a few
// digits of one width line up by chance).
double spreadOn(const Grid& grid, const std::vector<Symbol>& narrow) {
    double spread = 0;
    for (const double x : cellStarts(narrow, grid.pitch)) {
        const double d = (x - grid.origin) / grid.pitch;
        spread += std::abs(d - std::round(d));
    }
    return narrow.empty() ? 0 : spread / double(narrow.size());
}
constexpr double onGrid = 0.065;
// On a grid whose pitch and origin another row fixed, proportional glyphs
// measure 0.2 and more.
constexpr double onSharedGrid = 0.12;

// Monospace fonts advance 0.5 (CJK ones) to 0.62 of their size, the size
// measured from the ink within 15 % (less on a line of lower-case letters
// only); the range leaves out the pitch's halves and doubles, which would
// fit any grid as well.
constexpr double lowestPitch = 0.42, highestPitch = 0.85;

// The grid a row's narrow glyphs sit on, none when they sit on no one
// grid: their starts fall at one phase of the pitch, and mostly in
// neighbouring cells, as letters of words do.
std::optional<Grid> gridOf(const std::vector<Symbol>& symbols, double em) {
    const std::vector<Symbol> narrow = narrowOf(symbols);
    constexpr size_t fewest = 12;
    if (narrow.size() < fewest || em <= 0) return std::nullopt;
    Grid best;
    double bestSpread = 1;
    for (double p = lowestPitch * em; p <= highestPitch * em; p += 0.002 * em) {
        double c = 0, s = 0;
        for (const double x : cellStarts(narrow, p)) c += std::cos(2 * M_PI * x / p), s += std::sin(2 * M_PI * x / p);
        const Grid g{p, std::atan2(s, c) / (2 * M_PI) * p};
        if (const double spread = spreadOn(g, narrow); spread < bestSpread) best = g, bestSpread = spread;
    }
    if (bestSpread > onGrid) return std::nullopt;
    const std::optional<std::vector<int>> cell = cellsOn(best, symbols);
    if (!cell) return std::nullopt;
    size_t touching = 0;
    for (size_t i = 1; i < symbols.size(); ++i) touching += (*cell)[i] == (*cell)[i - 1] + cellsOf(symbols[i - 1].text) ? 1 : 0;
    if (touching * 2 < symbols.size()) return std::nullopt;
    return best;
}

// The recogniser reads a hyphen as the long vowel mark "ー" of the Japanese
// model; that mark only ever follows kana.
void hyphensBack(std::vector<Symbol>& symbols) {
    for (size_t i = 0; i < symbols.size(); ++i)
        if (symbols[i].text == QStringLiteral("ー") && (i == 0 || !kana(symbols[i - 1].text.back().unicode())))
            symbols[i].text = QStringLiteral("-");
}

Observation observation(const QRect& box, const QString& text, const QSize& picture) {
    const double w = picture.width(), h = picture.height();
    return {QRectF(box.left() / w, 1 - (box.bottom() + 1) / h, box.width() / w, box.height() / h), text};
}

}  // namespace

std::vector<Observation> assemble(const Ink& ink, std::vector<EngineLine> lines, const QSize& picture) {
    std::erase_if(lines, [](const EngineLine& l) { return l.empty(); });
    std::stable_sort(lines.begin(), lines.end(), [](const EngineLine& a, const EngineLine& b) {
        return boxOf(a).center().y() < boxOf(b).center().y();
    });
    // The recogniser may cut one line into several (it sees a wide space as a
    // column); lines on one row come together here and part again only at a
    // gap the picture shows.
    std::vector<Row> rows;
    for (EngineLine& line : lines) {
        const QRect box = boxOf(line);
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return sameRow(r.box, box); });
        if (row == rows.end()) {
            rows.push_back({box, {}});
            row = rows.end() - 1;
        }
        row->box |= box;
        row->lines.push_back(std::move(line));
    }
    struct Laid {
        std::vector<Symbol> symbols;
        double em = 0;
        Ink::Columns columns;
        std::optional<Grid> grid;
    };
    std::vector<Laid> laid;
    for (Row& row : rows) {
        std::stable_sort(row.lines.begin(), row.lines.end(),
                         [](const EngineLine& a, const EngineLine& b) { return boxOf(a).left() < boxOf(b).left(); });
        Laid l;
        std::vector<Symbol>& all = l.symbols;
        bool overlapping = false;
        for (size_t i = 0; i < row.lines.size(); ++i) {
            overlapping = overlapping || (i > 0 && boxOf(row.lines[i]).left() <= boxOf(row.lines[i - 1]).right());
            all.insert(all.end(), row.lines[i].begin(), row.lines[i].end());
        }
        // Lines of one row that overlap (a word the recogniser set apart)
        // interleave by position.
        if (overlapping)
            std::stable_sort(all.begin(), all.end(), [](const Symbol& a, const Symbol& b) { return a.box.center().x() < b.box.center().x(); });
        l.em = characterWidth(ink, all);
        // The first glyph starts before the first emission point.
        const int reach = int(std::ceil(l.em));
        l.columns = ink.columns(row.box.adjusted(-reach, 0, reach / 2, 0));
        if (!l.columns.runs.empty()) alignRow(all, l.columns, l.em);
        hyphensBack(all);
        l.grid = gridOf(all, l.em);
        laid.push_back(std::move(l));
    }
    // The rows of a terminal share one grid, the same cells at the same
    // places: a row of few narrow glyphs (a short command, a line of
    // Japanese) takes the grid of the longest row with one where its glyphs
    // sit on those cells.
    const Laid* longest = nullptr;
    for (const Laid& l : laid)
        if (l.grid && (!longest || l.symbols.size() > longest->symbols.size())) longest = &l;
    std::vector<Observation> out;
    for (const Laid& l : laid) {
        const std::vector<Symbol>& all = l.symbols;
        std::optional<Grid> grid = l.grid;
        if (!grid && longest && longest->grid->pitch >= lowestPitch * l.em && longest->grid->pitch <= highestPitch * l.em &&
            spreadOn(*longest->grid, narrowOf(all)) <= onSharedGrid)
            grid = longest->grid;
        std::optional<std::vector<int>> cells;
        if (grid) cells = cellsOn(*grid, all);
        QString text;
        QRect box;
        auto close = [&] {
            if (!text.trimmed().isEmpty()) out.push_back(observation(box, text.trimmed(), picture));
            text.clear();
            box = {};
        };
        for (size_t i = 0; i < all.size(); ++i) {
            const Symbol& s = all[i];
            if (i > 0) {
                const Symbol& prev = all[i - 1];
                const double gap = s.box.left() > prev.box.right() ? l.columns.blank(prev.box.right(), s.box.left()) : 0;
                const Break b = breakBetween(prev.text, s.text, gap, l.em, s.startsWord);
                if (cells) {
                    // Japanese words have no spaces between them, whatever
                    // room a terminal leaves.
                    const int empty = (*cells)[i] - (*cells)[i - 1] - cellsOf(prev.text);
                    if (empty * grid->pitch >= 2 * columnGap * l.em) close();
                    else if (b != Break::None || !(wideChar(prev.text) && wideChar(s.text))) text += QString(std::max(0, empty), ' ');
                } else if (b == Break::Column) {
                    close();
                } else if (b == Break::Space) {
                    text += ' ';
                }
            }
            text += s.text;
            box |= s.box;
        }
        close();
    }
    return out;
}

}  // namespace OCR
