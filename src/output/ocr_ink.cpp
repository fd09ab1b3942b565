#include "output/ocr_ink.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace OCR {

namespace {

// Gray, opaque: transparent pixels count as white.
QImage grayOf(const QImage& picture) {
    QImage gray(picture.size(), QImage::Format_Grayscale8);
    gray.fill(Qt::white);
    QPainter p(&gray);
    p.drawImage(0, 0, picture);
    return gray;
}

constexpr int stripWidth = 256;

// Rows around a run of text rows that still belong to its lines: the faint
// tops and bottoms of anti-aliased glyphs that reach no full edge.
constexpr int fringe = 2;

}  // namespace

Ink::Ink(const QImage& picture) {
    const QImage gray = grayOf(picture);
    const int w = gray.width(), h = gray.height();
    page_ = QImage(gray.size(), QImage::Format_Grayscale8);
    page_.fill(255);
    textRows_.assign(size_t(h), false);
    textEdges_.assign(size_t(w) * size_t(h), false);
    if (w < 2 || h < 1) return;
    // Length so far of the vertical run of edges through each column, then,
    // walking back up, the run's whole length.
    std::vector<uint16_t> run(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray.constScanLine(y);
        uint16_t* r = &run[size_t(y) * w];
        const uint16_t* above = y > 0 ? r - w : nullptr;
        for (int x = 0; x + 1 < w; ++x)
            if (std::abs(int(row[x + 1]) - int(row[x])) >= edgeStep)
                r[x] = uint16_t(std::min<int>((above ? above[x] : 0) + 1, ruleLength));
    }
    for (int y = h - 2; y >= 0; --y) {
        uint16_t* r = &run[size_t(y) * w];
        const uint16_t* below = r + w;
        for (int x = 0; x < w; ++x)
            if (r[x] && below[x]) r[x] = below[x];
    }
    for (int y = 0; y < h; ++y) {
        const uint16_t* r = &run[size_t(y) * w];
        bool any = false;
        for (int x = 0; x < w; ++x)
            if (r[x] && r[x] < ruleLength) textEdges_[size_t(y) * w + x] = any = true;
        textRows_[size_t(y)] = any;
    }
    // Runs of text rows with their fringes; runs whose fringes meet are one.
    for (int y = 0; y < h;) {
        if (!textRow(y)) {
            ++y;
            continue;
        }
        int end = y;
        for (int blank = 0; end < h && blank <= 2 * fringe; ++end) blank = textRow(end) ? 0 : blank + 1;
        while (end > y && !textRow(end - 1)) --end;
        turnUpright(gray, std::max(0, y - fringe), std::min(h, end + fringe));
        y = end;
    }
}

namespace {

// The level most of `values` share: the mean of the most common sixteenth
// of the gray scale. Text covers less of a row or column than its ground.
template <typename Values>
int groundOf(const Values& values) {
    std::array<int, 16> count{}, sum{};
    for (const int v : values) ++count[size_t(v >> 4)], sum[size_t(v >> 4)] += v;
    const size_t mode = size_t(std::max_element(count.begin(), count.end()) - count.begin());
    return sum[mode] / std::max(1, count[mode]);
}

// Runs of one ground in `ground`, cut where it steps; a run shorter than
// `shortest` is a transition or a stroke and joins the neighbour nearest
// its level. Pairs [first, end).
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& ground, int shortest) {
    std::vector<std::pair<int, int>> runs;
    const int n = int(ground.size());
    for (int i = 0; i < n;) {
        int end = i + 1;
        while (end < n && std::abs(ground[size_t(end)] - ground[size_t(i)]) < Ink::edgeStep) ++end;
        runs.emplace_back(i, end);
        i = end;
    }
    for (size_t i = 0; i < runs.size() && runs.size() > 1;) {
        auto [first, end] = runs[i];
        if (end - first >= shortest) {
            ++i;
            continue;
        }
        const int level = ground[size_t(first)];
        const auto distance = [&](size_t j) { return std::abs(ground[size_t(runs[j].first)] - level); };
        const bool toPrevious = i + 1 == runs.size() || (i > 0 && distance(i - 1) <= distance(i + 1));
        if (toPrevious) runs[i - 1].second = end;
        else runs[i + 1].first = first;
        runs.erase(runs.begin() + std::ptrdiff_t(i));
        if (toPrevious && i > 0) --i;
    }
    return runs;
}

}  // namespace

void Ink::turnUpright(const QImage& gray, int top, int bottom) {
    const int w = gray.width(), rows = bottom - top;
    std::vector<int> column(static_cast<size_t>(rows));
    std::vector<int> ground(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        for (int y = top; y < bottom; ++y) column[size_t(y - top)] = gray.constScanLine(y)[x];
        ground[size_t(x)] = groundOf(column);
    }
    // A glyph that fills its columns (a bold "l", a block) is narrower than
    // the strip is tall; a panel is wider: a median over that width keeps
    // the panels' edges and drops the glyphs.
    const int narrowest = std::max(8, rows * 3 / 2);
    std::vector<int> smooth(ground.size()), window;
    for (int x = 0; x < w; ++x) {
        window.assign(ground.begin() + std::max(0, x - narrowest / 2), ground.begin() + std::min(w, x + narrowest / 2 + 1));
        std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(window.size() / 2), window.end());
        smooth[size_t(x)] = window[window.size() / 2];
    }
    std::vector<int> line;
    for (const auto& [left, right] : runsOf(smooth, narrowest / 2)) {
        // Within a piece, a selected row or a bar may begin between two
        // lines: cut across where the rows' ground steps.
        std::vector<int> rowGround(static_cast<size_t>(rows));
        for (int y = top; y < bottom; ++y) {
            const uchar* row = gray.constScanLine(y);
            line.assign(row + left, row + right);
            rowGround[size_t(y - top)] = groundOf(line);
        }
        for (const auto& [first, end] : runsOf(rowGround, 3)) turnUpright(gray, QRect(left, top + first, right - left, end - first));
    }
}

void Ink::turnUpright(const QImage& gray, const QRect& area) {
    std::array<int, 256> histogram{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) ++histogram[row[x]];
    }
    const int background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // Light text on dark when more of the area is clearly lighter than its
    // ground than darker.
    long lighter = 0, darker = 0;
    for (int v = 0; v < 256; ++v) {
        if (v >= background + edgeStep) lighter += long(histogram[size_t(v)]) * (v - background);
        if (v <= background - edgeStep) darker += long(histogram[size_t(v)]) * (background - v);
    }
    const bool inverted = lighter > darker;
    if (inverted) inverted_.push_back(area);
    // Faint text (white on a blue selection, gray on a dark panel) is
    // deepened to nearly the contrast of print; stronger text keeps its
    // levels, and its anti-aliasing, which the recogniser reads better
    // than text stretched to full black.
    // The text's depth: the deepest a quarter of its ink pixels reach.
    const auto count = [&](int depth) {
        const int v = inverted ? background + depth : background - depth;
        return v >= 0 && v <= 255 ? histogram[size_t(v)] : 0;
    };
    int inked = 0, deepest = 0;
    for (int d = edgeStep; d < 256; ++d) inked += count(d);
    for (int d = 255, counted = 0; d >= edgeStep && !deepest && inked > 0; --d)
        if ((counted += count(d)) * 4 >= inked) deepest = d;
    // bench/ocr.cpp: 1.57 % character errors against 1.67 % unchanged and
    // 1.64 % deepened to 180.
    constexpr int wanted = 220;
    const double gain = deepest > 0 && deepest < wanted ? double(wanted) / deepest : 1.0;
    std::array<uchar, 256> map{};
    for (int v = 0; v < 256; ++v)
        map[size_t(v)] = uchar(std::clamp(255 - int(std::lround(gain * (inverted ? v - background : background - v))), 0, 255));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* from = gray.constScanLine(y);
        uchar* to = page_.scanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) to[x] = map[from[x]];
    }
    // A column of one level through every row, or a row of one level across
    // nearly all the area, unlike its ground, is a rule, a border, a
    // scroll bar or a panel's edge: no text, and white, or the recogniser
    // reads it as "|", "I" or "ー".
    const auto far = [&](int v) { return std::abs(v - background) >= edgeStep; };
    for (int x = area.left(); x <= area.right(); ++x) {
        int least = 255, most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int v = gray.constScanLine(y)[x];
            least = std::min(least, v), most = std::max(most, v);
        }
        if (most - least < edgeStep / 2 && far(least))
            for (int y = area.top(); y <= area.bottom(); ++y) page_.scanLine(y)[x] = 255;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* from = gray.constScanLine(y);
        const int level = from[area.left() + area.width() / 2];
        int same = 0;
        for (int x = area.left(); x <= area.right(); ++x) same += std::abs(from[x] - level) < edgeStep / 2 ? 1 : 0;
        if (far(level) && same * 10 >= area.width() * 9) std::fill_n(page_.scanLine(y) + area.left(), area.width(), uchar(255));
    }
}

QRect Ink::textArea(const QRect& band) const {
    const QRect a = band & page_.rect();
    int first = a.bottom() + 1, last = a.top() - 1;
    for (int y = a.top(); y <= a.bottom(); ++y)
        if (textRow(y)) first = std::min(first, y), last = y;
    if (first > last) return {};
    return QRect(a.left(), first, a.width(), last - first + 1).adjusted(0, -fringe, 0, fringe) & a;
}

std::vector<QRect> Ink::bands(int rows) const {
    std::vector<QRect> out;
    const int h = height();
    // Cuts go through the middle of blank runs, so that each band keeps some
    // of the blank rows around its lines.
    int top = 0;
    auto close = [&](int bottom) {
        bool any = false;
        for (int y = top; y < bottom && !any; ++y) any = textRow(y);
        if (any) out.emplace_back(0, top, width(), bottom - top);
        top = bottom;
    };
    for (int y = 0; y < h;) {
        if (textRow(y)) {
            ++y;
            continue;
        }
        int end = y;
        while (end < h && !textRow(end)) ++end;
        const int cut = (y + end) / 2;
        if (end < h && cut - top >= rows) close(cut);
        y = end;
    }
    if (top < h) close(h);
    return out;
}

int Ink::textHeight(const QRect& band) const {
    const QRect area = band & page_.rect();
    std::vector<int> runs;
    for (int left = area.left(); left <= area.right(); left += stripWidth) {
        const int right = std::min(area.right(), left + stripWidth - 1);
        int start = -1;
        for (int y = area.top(); y <= area.bottom() + 1; ++y) {
            bool text = false;
            if (y <= area.bottom()) {
                const size_t base = size_t(y) * width();
                for (int x = left; x <= right && !text; ++x) text = textEdges_[base + x];
            }
            if (text && start < 0) start = y;
            if (!text && start >= 0) {
                // Runs of one or two rows are rules, dots and noise.
                if (y - start >= 3) runs.push_back(y - start);
                start = -1;
            }
        }
    }
    if (runs.empty()) return 0;
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

Ink::Contrast Ink::contrast(const QRect& area) const {
    const QRect a = area & page_.rect();
    std::array<int, 256> histogram{};
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = page_.constScanLine(y);
        for (int x = a.left(); x <= a.right(); ++x) ++histogram[row[x]];
    }
    Contrast c;
    c.background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // The text's level: the strongest difference that a few pixels reach, so
    // that a stray dark pixel does not set it.
    // A lone narrow glyph in a wide area covers less than a hundredth of
    // it: then a quarter of its ink pixels will do.
    const int total = a.width() * a.height();
    int inked = 0;
    for (int d = edgeStep; d <= 255; ++d) {
        if (c.background - d >= 0) inked += histogram[size_t(c.background - d)];
        if (c.background + d <= 255) inked += histogram[size_t(c.background + d)];
    }
    int& strongest = c.strongest;
    int counted = 0;
    for (int d = 255; d > 0 && !strongest; --d) {
        if (c.background - d >= 0) counted += histogram[size_t(c.background - d)];
        if (c.background + d <= 255) counted += histogram[size_t(c.background + d)];
        if (counted * 100 >= total || (inked > 0 && counted * 4 >= inked)) strongest = d;
    }
    // Anti-aliased fringes half way to the text's level still count as
    // blank, so two letters that nearly touch keep a gap. Light text on a
    // dark ground is drawn heavier (its fringes are brighter): there two
    // thirds of the way.
    const QPoint middle = a.center();
    const bool inverted = std::any_of(inverted_.begin(), inverted_.end(), [&](const QRect& r) { return r.contains(middle); });
    c.threshold = std::max(12, inverted ? strongest * 2 / 3 : strongest / 2);
    return c;
}

Ink::Columns Ink::columns(const QRect& line) const {
    Columns out;
    const QRect a = line & page_.rect();
    if (a.isEmpty()) return out;
    const Contrast c = contrast(a);
    const double full = std::max(1, c.strongest);
    out.left = a.left();
    out.level.assign(size_t(a.width()), 0.f);
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = page_.constScanLine(y);
        for (int x = a.left(); x <= a.right(); ++x) {
            const float level = float(std::min(1.0, std::abs(int(row[x]) - c.background) / full));
            float& l = out.level[size_t(x - a.left())];
            l = std::max(l, level);
        }
    }
    for (int x = a.left(); x <= a.right(); ++x) {
        if (std::abs(out.level[size_t(x - a.left())] * full) <= c.threshold) continue;
        if (!out.runs.empty() && out.runs.back().last == x - 1) out.runs.back().last = x;
        else out.runs.push_back({x, x});
    }
    return out;
}

double Ink::Columns::blank(int after, int before) const {
    double sum = 0;
    for (int x = after; x <= before; ++x) {
        const int i = x - left;
        sum += i >= 0 && i < int(level.size()) ? 1.0 - level[size_t(i)] : 1.0;
    }
    // The two edge columns are inked columns: only their blank parts count.
    return std::max(0.0, sum);
}

double Ink::inkHeight(const QRect& area) const {
    const QRect a = area & page_.rect();
    if (a.isEmpty()) return 0;
    const Contrast c = contrast(a);
    const double full = std::max(1, c.strongest);
    double height = 0;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = page_.constScanLine(y);
        int strongest = 0;
        for (int x = a.left(); x <= a.right(); ++x) strongest = std::max(strongest, std::abs(int(row[x]) - c.background));
        height += std::min(1.0, strongest / full);
    }
    return height;
}

}  // namespace OCR
