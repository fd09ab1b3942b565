#pragma once
// The geometry of one mark, in picture pixels (origin top-left, y down).
// Rectangles may be stored with negative sizes; readers normalise them.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <variant>
#include <vector>

namespace shape {

// Exact comparisons: Qt's own operators on QPointF and QRectF are fuzzy.
inline bool same(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }
inline bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}
inline bool same(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](QPointF p, QPointF q) { return same(p, q); });
}

// Two points: tail and tip for an arrow, the ends of a line.
template <int Tag>
struct Segment {
    QPointF from, to;
    bool operator==(const Segment& o) const { return same(from, o.from) && same(to, o.to); }
};

template <int Tag>
struct Area {
    QRectF rect;
    bool operator==(const Area& o) const { return same(rect, o.rect); }
};

template <int Tag>
struct Stroke {
    std::vector<QPointF> points;
    bool operator==(const Stroke& o) const { return same(points, o.points); }
};

using Arrow = Segment<0>;
using Line = Segment<1>;
using Box = Area<2>;
using Fill = Area<3>;
using Oval = Area<4>;
using Pen = Stroke<5>;
using Marker = Stroke<6>;

// One line of text whose text box has its top-left corner at `at`.
struct Text {
    QPointF at;
    QString string;
    bool operator==(const Text& o) const { return same(at, o.at) && string == o.string; }
};

// A numbered disc centred on `center`.
struct Number {
    QPointF center;
    int n = 1;
    bool operator==(const Number& o) const { return same(center, o.center) && n == o.n; }
};

using Mosaic = Area<9>;
using Blur = Area<10>;
using Spot = Area<11>;

}  // namespace shape

// The variant index is the case number; equality compares the case first.
using Shape = std::variant<shape::Arrow, shape::Line, shape::Box, shape::Fill, shape::Oval, shape::Pen, shape::Marker,
                           shape::Text, shape::Number, shape::Mosaic, shape::Blur, shape::Spot>;
