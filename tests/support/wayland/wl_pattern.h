#pragma once
// The picture the tests' Wayland window paints: every pixel of a 1920x1080 screen differs from
// its neighbours and from its mirror images, and the colour tells the position.
#include <QColor>
#include <QImage>
#include <QSize>

namespace testsupport {

inline QRgb patternPixel(int x, int y) {
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4 | (y >> 8)) & 0xff);
}

inline QImage patternImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = patternPixel(x, y);
    }
    return image;
}

}  // namespace testsupport
