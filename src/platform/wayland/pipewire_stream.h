#pragma once
// A PipeWire video stream read into pictures: the reader behind the screen
// cast portal. Frames come in shared memory (MemFd or MemPtr; DMA-BUF is
// never asked for, since we read the pixels on the CPU) in any 32-bit RGB
// layout and are handed out as premultiplied ARGB32 QImages.
//
// Threading: PipeWire runs its own thread; nextFrame() may be called from
// any thread but that one and waits on its caller's thread.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::wayland {

enum class VideoLayout { bgrx, bgra, rgbx, rgba };

// One frame's pixels (rows `stride` bytes apart) as a picture of its own.
// The x layouts are opaque whatever their fourth byte holds.
QImage imageFromVideoFrame(const uchar* pixels, QSize size, int stride, VideoLayout layout);

class PipeWireStream {
public:
    // Connects to `node` over the PipeWire remote `fd` (taken over, closed
    // in every case). Null with `why` set when the stream cannot be made.
    static std::shared_ptr<PipeWireStream> connect(int fd, uint32_t node, QString* why);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // A frame that completes after the call (the first call: the newest
    // since the stream began). Producers send a frame only when the screen
    // changes, so when none comes within two frame intervals the newest one
    // is the screen as it is and is given instead; the wait also lets a
    // change made just before the call (a panel of ours hidden) arrive.
    // Waits at most `timeoutMs`; none (with `why`) on timeout or once the
    // stream has ended.
    std::optional<QImage> nextFrame(int timeoutMs, QString* why);
    // The negotiated frame size; empty until the producer has said.
    QSize size() const;
    // Frames received so far.
    uint64_t frameCount() const;
    // Disconnects; waiting and later calls of nextFrame() get none.
    void close();

    struct Private;

private:
    PipeWireStream();
    std::unique_ptr<Private> d;
};

}  // namespace platform::wayland
