/*
 * Copies one frame out of a linear DMA-BUF into a QImage. The plane's numbers are checked before
 * anything is mapped; the read then runs between a start and an end of the sync ioctl, and
 * imageFromVideoFrame() converts the mapped pixels into memory of their own, so the picture
 * outlives the mapping.
 */
#include "platform/wayland/dmabuf_frame.h"

#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::wayland {
namespace {

// True when the buffer may be read now. A descriptor that is no DMA-BUF
// (ENOTTY: plain shared memory) needs no sync.
bool sync(int fd, uint64_t flags, int* error) {
    dma_buf_sync s{};
    s.flags = flags | DMA_BUF_SYNC_READ;
    int rc;
    do rc = ioctl(fd, DMA_BUF_IOCTL_SYNC, &s);
    while (rc < 0 && (errno == EINTR || errno == EAGAIN));
    if (rc == 0 || errno == ENOTTY) return true;
    *error = errno;
    return false;
}

}  // namespace

QImage imageFromDmaBuf(const DmaBufPlane& plane, QSize size, VideoLayout layout, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return QImage();
    };
    if (plane.fd < 0 || size.isEmpty() || plane.stride < size.width() * 4) return fail(QStringLiteral("a GPU buffer without usable pixels"));
    // The last row counts without its padding: 1920 × 1080 at a stride of 7936 needs 7936 × 1079 +
    // 7680 = 8570624 bytes.
    const uint64_t needed = uint64_t(plane.stride) * uint64_t(size.height() - 1) + uint64_t(size.width()) * 4;
    if (plane.dataOffset + needed > plane.mapSize) return fail(QStringLiteral("a GPU buffer smaller than its frame"));
    // mmap wants a page-aligned offset.
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages a mapOffset of 5000 maps from 4096 and leaves a lead of 904, which is
    // added back to find the pixels.
    const uint64_t start = plane.mapOffset / page * page;
    const uint64_t lead = plane.mapOffset - start;
    const size_t length = size_t(lead + plane.dataOffset + needed);
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, plane.fd, off_t(start));
    if (map == MAP_FAILED) return fail(QStringLiteral("a GPU buffer could not be mapped (%1)").arg(QString::fromUtf8(strerror(errno))));
    int error = 0;
    QImage out;
    if (sync(plane.fd, DMA_BUF_SYNC_START, &error)) {
        out = imageFromVideoFrame(static_cast<const uchar*>(map) + lead + plane.dataOffset, size, plane.stride, layout);
        // The pixels are already copied, so the result of this call does not matter.
        sync(plane.fd, DMA_BUF_SYNC_END, &error);
    } else {
        fail(QStringLiteral("a GPU buffer could not be synced for reading (%1)").arg(QString::fromUtf8(strerror(error))));
    }
    munmap(map, length);
    return out;
}

}  // namespace platform::wayland
