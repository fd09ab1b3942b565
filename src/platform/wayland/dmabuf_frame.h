#pragma once
// A frame in a linear DMA-BUF (what desktops with a GPU give a screen cast)
// read on the CPU: mapped, the read bracketed by the DMA-BUF sync ioctl so
// that the GPU's writes are complete and visible, copied out, unmapped.
// Tiled or compressed layouts (any modifier but linear) cannot be read so;
// the stream never asks for them.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "platform/wayland/pipewire_stream.h"

namespace platform::wayland {

struct DmaBufPlane {
    int fd = -1;
    uint64_t mapOffset = 0;  // where the buffer starts in the descriptor
    uint64_t mapSize = 0;    // bytes from there
    uint64_t dataOffset = 0; // the first row, from the buffer's start
    int stride = 0;
};

// Null with `why` when the plane cannot be mapped or synced, or does not
// hold `size` pixels at its stride.
QImage imageFromDmaBuf(const DmaBufPlane& plane, QSize size, VideoLayout layout, QString* why);

}  // namespace platform::wayland
