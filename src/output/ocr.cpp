#include "output/ocr.h"

#include <cmath>

namespace OCR {

namespace {

double midY(const QRectF& r) { return r.y() + r.height() / 2; }

bool isCjk(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF)     // CJK punctuation, hiragana, katakana
           || (u >= 0x31F0 && u <= 0x31FF)  // katakana extensions
           || (u >= 0x3400 && u <= 0x4DBF)  // ideographs, extension A
           || (u >= 0x4E00 && u <= 0x9FFF)  // ideographs
           || (u >= 0xF900 && u <= 0xFAFF)  // compatibility ideographs
           || (u >= 0xFF00 && u <= 0xFFEF);  // full-width forms, half-width katakana
}

}  // namespace

bool before(const QRectF& a, const QRectF& b) {
    const double dy = std::abs(midY(a) - midY(b));
    if (dy < 0.5 * std::min(a.height(), b.height())) return a.x() < b.x();
    return midY(a) > midY(b);
}

QString join(std::vector<Observation> observations) {
    // Insertion sort: stable, and well defined although "same line" is not
    // transitive, which std::stable_sort requires of its comparison.
    for (size_t i = 1; i < observations.size(); ++i) {
        Observation item = std::move(observations[i]);
        size_t j = i;
        for (; j > 0 && before(item.box, observations[j - 1].box); --j) observations[j] = std::move(observations[j - 1]);
        observations[j] = std::move(item);
    }
    QStringList lines;
    for (const auto& o : observations)
        if (o.text) lines << *o.text;
    return lines.join('\n');
}

QString tidySpacing(const QString& line) {
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' && !out.isEmpty() && isCjk(out.back())) {
            qsizetype next = i;
            while (next < line.size() && line[next] == ' ') ++next;
            if (next < line.size() && isCjk(line[next])) {
                i = next - 1;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

}  // namespace OCR
