#pragma once
// A picture from a shared-memory buffer a compositor filled: its wl_shm format turned into a
// QImage format, rows put top-down, the output's transform undone so that the picture shows the
// layout's orientation.
#include <QImage>
#include <QRect>
#include <cstdint>

namespace platform::wayland {

// XRGB8888, ARGB8888, XBGR8888 and ABGR8888: the 32-bit formats compositors give for screens.
bool shmFormatSupported(uint32_t format);

// Format_RGB32, or Format_ARGB32 for formats with alpha. Where nothing needs changing the result
// reads `bits` in place and calls `cleanup(info)` when its last copy is gone; else it is a copy
// and `cleanup` runs before this returns. `transform` is a wl_output.transform.
QImage shmPicture(const uchar* bits, int width, int height, int stride, uint32_t format, bool yInvert,
                  int transform, QImageCleanupFunction cleanup, void* info);

// A part of the buffer (its own rows and columns, as the compositor reports damage) in the
// picture shmPicture made of it; the whole picture where it is none or the output is turned.
QRect damageInPicture(QRect damage, QSize picture, bool yInvert, int transform);

}  // namespace platform::wayland
