/*
 * Makes the pictures that cover a mosaic or blur mark. The area is first brought to whole pixels
 * inside the picture by hideRect, then pixelate averages it down to one pixel per block. blurred
 * starts from that small picture, enlarges it and smooths it, so its result comes from block
 * averages and not from the original pixels.
 */
#include "editor/hide.h"

#include <QColorSpace>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/blur.h"

namespace Annotate {

// The cast drops the fraction: a blur of size 1 at unit 1.5 gives 9 × 1.5 = 13.5, so 13. A small
// unit can give 0, which pixelate raises to 1.
int hideBlock(const Mark& mark, double unit) {
    static constexpr std::array<int, 3> mosaic = {5, 8, 12};
    static constexpr std::array<int, 3> blur = {6, 9, 14};
    const auto& table = std::holds_alternative<shape::Blur>(mark.shape) ? blur : mosaic;
    return int(table[std::clamp(mark.size, 0, 2)] * unit);
}

// An area from 10.4 to 20.2 becomes 10 to 21, so partly covered pixels are hidden too. An area
// wholly outside the picture gives an empty rectangle, which pixelate and blurred turn into no
// result.
QRectF hideRect(const QRectF& rect, const QSize& size) {
    const QRectF n = rect.normalized();
    const double x0 = std::floor(n.left()), y0 = std::floor(n.top());
    const double x1 = std::ceil(n.right()), y1 = std::ceil(n.bottom());
    const double cx0 = std::max(x0, 0.0), cy0 = std::max(y0, 0.0);
    const double cx1 = std::min(x1, double(size.width())), cy1 = std::min(y1, double(size.height()));
    if (cx1 <= cx0 || cy1 <= cy0) return {};
    return QRectF(cx0, cy0, cx1 - cx0, cy1 - cy0);
}

std::optional<QImage> pixelate(const QImage& picture, const QRectF& rect, int block) {
    const QRectF r = hideRect(rect, picture.size());
    if (r.width() < 1 || r.height() < 1) return std::nullopt;
    const QImage cut = picture.copy(r.toRect());
    if (cut.isNull()) return std::nullopt;
    const int b = std::max(block, 1);
    // Division rounds down: 100 pixels at block 8 give 12 blocks of about 8.3 pixels each. An area
    // narrower than a block still gets one.
    const int sw = std::max(int(r.width()) / b, 1), sh = std::max(int(r.height()) / b, 1);
    // Each small pixel is the average of the source pixels under it.
    QImage small = platform::blur::reduce(cut, QSize(sw, sh));
    if (small.isNull()) return std::nullopt;
    small.setColorSpace(picture.colorSpace().isValid() ? picture.colorSpace() : QColorSpace(QColorSpace::SRgb));
    return small;
}

std::optional<QImage> blurred(const QImage& picture, const QRectF& rect, int block) {
    const QRectF r = hideRect(rect, picture.size());
    if (r.width() < 1 || r.height() < 1) return std::nullopt;
    const auto small = pixelate(picture, r, block);
    if (!small) return std::nullopt;
    const QImage covering = platform::blur::enlarge(*small, QSize(int(r.width()), int(r.height())));
    QImage out = platform::blur::gaussian(covering, 0.6 * block);
    if (out.isNull()) return std::nullopt;
    out.setColorSpace(small->colorSpace());
    return out;
}

namespace {
// Shortest text that reads back as the same double, with a fractional digit.
QString decimal(double v) {
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    std::string s(buf.data(), res.ptr);
    // A whole number such as 10 prints without a point and gets ".0"; 0.5 and 1e+20 stay as
    // printed.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return QString::fromStdString(s);
}
}  // namespace

QString hideKey(bool blur, const QRectF& r, int block) {
    return QStringLiteral("%1(%2, %3, %4, %5)%6")
        .arg(blur ? QStringLiteral("b") : QStringLiteral("m"), decimal(r.x()), decimal(r.y()), decimal(r.width()), decimal(r.height()))
        .arg(block);
}

}  // namespace Annotate
