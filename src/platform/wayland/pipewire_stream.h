#pragma once
// A PipeWire video stream read into pictures: the reader behind the screen
// cast portal. Frames come in shared memory (MemFd or MemPtr) or, where the
// desktop renders on a GPU, in linear DMA-BUFs that are mapped and read on
// the CPU; when such a buffer cannot be read, the stream asks the desktop
// again for shared memory only. Any 32-bit RGB layout; handed out as
// premultiplied ARGB32 QImages. The pointer may come beside the frames as
// cursor metadata (see StreamCursor).
//
// Threading: PipeWire runs its own thread; nextFrame() may be called from
// any thread but that one and waits on its caller's thread.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/wayland/stream_cursor.h"

namespace platform::wayland {

enum class VideoLayout { bgrx, bgra, rgbx, rgba };

// The layout of a SPA video format; none for one we cannot read.
std::optional<VideoLayout> videoLayoutOf(uint32_t spaVideoFormat);

// One frame's pixels (rows `stride` bytes apart) as a picture of its own.
// The x layouts are opaque whatever their fourth byte holds.
QImage imageFromVideoFrame(const uchar* pixels, QSize size, int stride, VideoLayout layout);

class PipeWireStream {
public:
    struct Options {
        double maxFps = 0;        // asked of the producer; 0: its own rate
        bool cursorMeta = false;  // ask for the pointer as metadata
        bool dmaBuf = true;       // offer to read linear DMA-BUFs
    };
    // Connects to `node` over the PipeWire remote `fd` (taken over, closed
    // in every case). Null with `why` set when the stream cannot be made.
    static std::shared_ptr<PipeWireStream> connect(int fd, uint32_t node, QString* why);
    static std::shared_ptr<PipeWireStream> connect(int fd, uint32_t node, const Options& options, QString* why);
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
    // What the stream holds now. Serials count from 1; 0: nothing yet.
    struct State {
        QImage frame;                // the newest frame
        uint64_t frameSerial = 0;
        int64_t frameNs = 0;         // when it arrived, CLOCK_MONOTONIC
        StreamCursor cursor;         // the newest cursor metadata
        uint64_t cursorSerial = 0;
        int64_t cursorNs = 0;
        bool ended = false;
        QString why;                 // why it ended
    };
    // Waits until a frame newer than `frameSerial` arrives, or (`cursor`)
    // the pointer changes after `cursorSerial`, or the stream ends, or
    // `timeoutMs` pass; then gives the state.
    State waitForChange(uint64_t frameSerial, uint64_t cursorSerial, bool cursor, int timeoutMs) const;
    // Whether frames come in DMA-BUFs (known once the first one came).
    bool dmaBuf() const;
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
