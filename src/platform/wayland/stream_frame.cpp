/*
 * Turns one cast frame into a delivered picture: cuts out the wanted part, fits it to the output
 * size and draws the pointer last. The part is kept in frame pixels because the pointer's position
 * is too, and has to be shifted and scaled by the same cut.
 */
#include "platform/wayland/stream_frame.h"

#include <QPainter>
#include <cmath>

#include "platform/capture_service.h"

namespace platform::wayland {
namespace {

// `img`, the frame's pixels at `part`, fitted to `size` with `cursor` drawn in.
QImage fitted(QImage img, QRect part, QSize size, const StreamCursor* cursor);

}  // namespace

QRect framePart(QSize frameSize, QSize screenSize, QRect pixels) {
    const QRect whole(QPoint(0, 0), frameSize);
    if (pixels.isEmpty() || screenSize.isEmpty()) return whole;
    if (frameSize == screenSize) return pixels.intersected(whole);
    const double kx = double(frameSize.width()) / screenSize.width();
    const double ky = double(frameSize.height()) / screenSize.height();
    // Edges are rounded, not the width, so neighbouring parts meet without gap or overlap: at
    // scale 0.5 a part from 0 to 101 ends at 51, where one starting at 101 begins.
    const int left = int(std::lround(pixels.x() * kx)), top = int(std::lround(pixels.y() * ky));
    const int right = int(std::lround((pixels.x() + pixels.width()) * kx));
    const int bottom = int(std::lround((pixels.y() + pixels.height()) * ky));
    return QRect(left, top, right - left, bottom - top).intersected(whole);
}

QImage composeStreamFrame(const QImage& frame, QSize screenSize, QRect pixels, QSize size, const StreamCursor* cursor) {
    if (frame.isNull()) return {};
    const QRect part = framePart(frame.size(), screenSize, pixels);
    if (part.isEmpty()) return {};
    return fitted(part == frame.rect() ? frame : frame.copy(part), part, size, cursor);
}

namespace {

QImage fitted(QImage img, QRect part, QSize size, const StreamCursor* cursor) {
    const QSize out = size.isEmpty() ? part.size() : size;
    img = fitToSize(img, out.width(), out.height());
    if (cursor && !cursor->area().isEmpty()) {
        // With an 800-wide part at x 100 fitted to 400, a pointer area at x 300 is drawn at (300 -
        // 100) * 0.5 = 100.
        const double fx = double(out.width()) / part.width(), fy = double(out.height()) / part.height();
        const QRect at = cursor->area().translated(-part.topLeft());
        const QRectF target(at.x() * fx, at.y() * fy, at.width() * fx, at.height() * fy);
        // Painting would copy shared pixels, so a pointer outside the part is ruled out first.
        if (target.intersects(QRectF(img.rect()))) {
            QPainter p(&img);  // detaches: the cast's frame stays as it came
            p.setRenderHint(QPainter::SmoothPixmapTransform, fx != 1 || fy != 1);
            p.drawImage(target, cursor->bitmap);
        }
    }
    return img;
}

}  // namespace

}  // namespace platform::wayland
