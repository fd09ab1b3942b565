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

}  // namespace

Ink::Ink(const QImage& picture) : gray_(grayOf(picture)) {
    const int w = width(), h = height();
    textRows_.assign(size_t(h), false);
    textEdges_.assign(size_t(w) * size_t(h), false);
    if (w < 2 || h < 1) return;
    // Length so far of the vertical run of edges through each column, then,
    // walking back up, the run's whole length.
    std::vector<uint16_t> run(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray_.constScanLine(y);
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
    const QRect area = band & gray_.rect();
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
    const QRect a = area & gray_.rect();
    std::array<int, 256> histogram{};
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = gray_.constScanLine(y);
        for (int x = a.left(); x <= a.right(); ++x) ++histogram[row[x]];
    }
    Contrast c;
    c.background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // The text's level: the strongest difference that a few pixels reach, so
    // that a stray dark pixel does not set it.
    const int total = a.width() * a.height();
    int& strongest = c.strongest;
    int counted = 0;
    for (int d = 255; d > 0 && !strongest; --d) {
        if (c.background - d >= 0) counted += histogram[size_t(c.background - d)];
        if (c.background + d <= 255) counted += histogram[size_t(c.background + d)];
        if (counted * 100 >= total) strongest = d;
    }
    // Anti-aliased fringes half way to the text's level still count as
    // blank, so two letters that nearly touch keep a gap. Light text on a
    // dark ground is drawn heavier (its fringes are brighter): there two
    // thirds of the way.
    c.threshold = std::max(12, c.background < 128 ? strongest * 2 / 3 : strongest / 2);
    return c;
}

bool Ink::blankColumn(int x, int top, int bottom, const Contrast& c) const {
    for (int y = top; y <= bottom; ++y)
        if (std::abs(int(gray_.constScanLine(y)[x]) - c.background) > c.threshold) return false;
    return true;
}

Ink::Columns Ink::columns(const QRect& line) const {
    Columns out;
    const QRect a = line & gray_.rect();
    if (a.isEmpty()) return out;
    const Contrast c = contrast(a);
    const double full = std::max(1, c.strongest);
    out.left = a.left();
    out.level.assign(size_t(a.width()), 0.f);
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = gray_.constScanLine(y);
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
    const QRect a = area & gray_.rect();
    if (a.isEmpty()) return 0;
    const Contrast c = contrast(a);
    const double full = std::max(1, c.strongest);
    double height = 0;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const uchar* row = gray_.constScanLine(y);
        int strongest = 0;
        for (int x = a.left(); x <= a.right(); ++x) strongest = std::max(strongest, std::abs(int(row[x]) - c.background));
        height += std::min(1.0, strongest / full);
    }
    return height;
}

Ink::Levels Ink::levels(const QRect& area) const {
    const Contrast c = contrast(area);
    // The text lies on the far side of the background: below a light one,
    // above a dark one.
    const int text = c.background >= 128 ? c.background - c.strongest : c.background + c.strongest;
    return {c.background, std::clamp(text, 0, 255)};
}

}  // namespace OCR
