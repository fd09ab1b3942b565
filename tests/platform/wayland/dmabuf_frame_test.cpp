// Frames in a buffer the GPU shares: mapped at its offset, read at its stride.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "platform/wayland/dmabuf_frame.h"

using platform::wayland::DmaBufPlane;
using platform::wayland::imageFromDmaBuf;
using platform::wayland::VideoLayout;

namespace {

// A descriptor holding `bytes` (plain shared memory: the kernel's DMA-BUF
// exporters are not reachable here, and such a descriptor needs no sync).
int descriptor(const std::vector<uchar>& bytes) {
    const int fd = memfd_create("frame", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(DmaBufFrame, APlaneIsReadAtItsOffsetAndStride) {
    // The buffer starts one page into the descriptor, its first row 64 bytes in,
    // rows of 3 pixels padded to 16 bytes.
    const long page = sysconf(_SC_PAGESIZE);
    const int stride = 16;
    std::vector<uchar> bytes(size_t(page) + 64 + stride * 2, 0xee);
    uchar* px = bytes.data() + page + 64 + stride + 4;  // row 1, pixel 1
    px[0] = 0x30, px[1] = 0x20, px[2] = 0x10, px[3] = 0x00;
    const int fd = descriptor(bytes);
    ASSERT_GE(fd, 0);
    DmaBufPlane plane{fd, uint64_t(page), uint64_t(64 + stride * 2), 64, stride};
    QString why;
    const QImage img = imageFromDmaBuf(plane, QSize(3, 2), VideoLayout::bgrx, &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    EXPECT_EQ(img.size(), QSize(3, 2));
    EXPECT_EQ(img.pixel(1, 1), 0xff102030u);

    // An offset inside a page (mmap wants whole pages) reads the same.
    DmaBufPlane inside{fd, uint64_t(page) + 64, uint64_t(stride * 2), 0, stride};
    const QImage again = imageFromDmaBuf(inside, QSize(3, 2), VideoLayout::bgrx, &why);
    ASSERT_FALSE(again.isNull()) << why.toStdString();
    EXPECT_EQ(again, img);
    close(fd);
}

TEST(DmaBufFrame, APlaneTooSmallOrUnmappableGivesNoPictureAndSaysWhy) {
    std::vector<uchar> bytes(64, 0);
    const int fd = descriptor(bytes);
    ASSERT_GE(fd, 0);
    struct Case {
        const char* what;
        DmaBufPlane plane;
        QSize size;
    };
    const Case cases[] = {
        {"rows longer than the buffer", {fd, 0, 64, 0, 16}, {4, 5}},
        {"a stride shorter than a row", {fd, 0, 64, 0, 8}, {4, 2}},
        {"no descriptor", {-1, 0, 64, 0, 16}, {4, 2}},
        {"a descriptor that cannot be mapped", {open("/dev/null", O_RDONLY | O_CLOEXEC), 0, 64, 0, 16}, {4, 2}},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_TRUE(imageFromDmaBuf(c.plane, c.size, VideoLayout::bgra, &why).isNull()) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
    close(cases[3].plane.fd);
    close(fd);
}

}  // namespace
