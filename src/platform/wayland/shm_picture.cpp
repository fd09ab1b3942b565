/*
 * Wraps a compositor's shared-memory pixels as a QImage, then fixes channel order, row order and
 * output transform, each only where needed. The first step that changes pixels replaces the
 * wrapper with a copy, which lets the shared buffer go early. Damage rectangles get the same row
 * flip, so that they match the picture.
 */
#include "platform/wayland/shm_picture.h"

#include <wayland-client-protocol.h>

#include <QTransform>

namespace platform::wayland {

namespace {

// The memory layout of each format as a QImage format (little-endian: XRGB8888 is B,G,R,X).
QImage::Format wrapFormat(uint32_t format) {
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888: return QImage::Format_RGB32;
    case WL_SHM_FORMAT_ARGB8888: return QImage::Format_ARGB32;
    case WL_SHM_FORMAT_XBGR8888: return QImage::Format_RGBX8888;
    // ABGR8888 lands here, but so would an unknown format, so shmFormatSupported must have
    // accepted it before.
    default: return QImage::Format_RGBA8888;
    }
}

// The buffer holds the output as its hardware scans it out; the layout shows it turned back by
// the output's transform.
QImage undoTransform(const QImage& image, int transform) {
    if (transform == WL_OUTPUT_TRANSFORM_NORMAL) return image;
    QImage turned = image;
    // Transforms 4 to 7 are 0 to 3 with a flip: 5 turns by 90 degrees, then mirrors. Mirroring
    // first would leave 5 and 7 turned by a further 180 degrees.
    if (const int quarter = transform % 4) turned = turned.transformed(QTransform().rotate(90.0 * quarter));
    if (transform >= WL_OUTPUT_TRANSFORM_FLIPPED) turned = turned.mirrored(true, false);
    return turned;
}

}  // namespace

bool shmFormatSupported(uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
           format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

QImage shmPicture(const uchar* bits, int width, int height, int stride, uint32_t format, bool yInvert,
                  int transform, QImageCleanupFunction cleanup, void* info) {
    QImage picture(bits, width, height, stride, wrapFormat(format), cleanup, info);
    if (picture.format() == QImage::Format_RGBX8888) picture = picture.convertToFormat(QImage::Format_RGB32);
    if (picture.format() == QImage::Format_RGBA8888) picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (yInvert) picture = picture.mirrored(false, true);
    return undoTransform(picture, transform);
}

QRect damageInPicture(QRect damage, QSize picture, bool yInvert, int transform) {
    const QRect all(QPoint(0, 0), picture);
    if (damage.isEmpty() || transform != WL_OUTPUT_TRANSFORM_NORMAL) return all;
    // QRect::bottom() is the last row inside: in a picture 100 high, rows 10 to 19 become 80 to
    // 89.
    if (yInvert) damage.moveTop(picture.height() - damage.bottom() - 1);
    return damage.intersected(all);
}

}  // namespace platform::wayland
