#include <cmath>

#include "output/ocr.h"

namespace OCR {

namespace {

double midY(const QRectF& r) { return r.y() + r.height() / 2; }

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

}  // namespace OCR
