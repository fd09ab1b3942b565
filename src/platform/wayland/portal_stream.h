#pragma once
// A recording stream from the ScreenCast portal: the desktop sends frames
// of the whole monitor over PipeWire when the screen changes, and the
// pointer beside them as metadata; this stream cuts the recorded part out,
// scales it, draws the pointer in and hands at most one sample per frame
// interval to the consumer. A pointer that moves over the part makes a new
// frame by itself; one idle sample marks a screen that stopped changing.
// At most `queueDepth` samples wait for the consumer: while they are all
// taken, a change waits (newest wins) until one is handled.
//
// Threading: start, stop and the destructor on the main thread; one thread
// of the stream's own asks the main thread to open the cast, then waits for
// its frames and queues the samples.
#include <QRect>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/capture_service.h"
#include "platform/stream_thread.h"
#include "platform/wayland/pipewire_stream.h"

namespace platform::wayland {

class StreamSource;

// What a portal stream reads: one cast's frames and pointer.
class FrameFeed {
public:
    virtual ~FrameFeed() = default;
    virtual PipeWireStream::State waitForChange(uint64_t frameSerial, uint64_t cursorSerial, bool cursor, int timeoutMs) = 0;
    // Ends the cast; a wait under way returns at once. Main thread.
    virtual void close() = 0;
    // Where the monitor the desktop shares lies in its layout, where it says.
    virtual std::optional<QPoint> position() const { return std::nullopt; }
};

// Opens a feed with the pointer as metadata (`cursor`) or left out, at
// most `maxFps` asked of the desktop. `done` runs once on the main thread:
// the feed and whether its pointer comes as metadata (else the desktop has
// drawn it in, or left it out), or none and the reason.
using FeedOpener = std::function<void(bool cursor, double maxFps,
                                      std::function<void(std::shared_ptr<FrameFeed>, bool cursorMeta, QString error)>)>;

struct PortalStreamSetup {
    QSize screenPixels;    // the monitor's size in the screen's own pixels
    QRect pixels;          // the recorded part of it; empty: all of it
    QSize size;            // delivered size; empty: the part's
    bool showsCursor = true;
    int64_t intervalNs = 0;
    int queueDepth = 3;
    // How long without a change before the idle sample.
    int64_t idleAfterNs = 250'000'000;
    // The monitor recorded, in layout coordinates: a cast of another one
    // (the user picked it in the desktop's dialog) is refused.
    QRect logical;
};

class PortalCaptureStream final : public ThreadedStream {
public:
    PortalCaptureStream(PortalStreamSetup setup, FeedOpener open);

    struct Counts {
        int64_t complete = 0;  // complete samples queued
        int64_t idle = 0;      // idle samples queued
        int64_t dropped = 0;   // changes held back because the consumer was behind
    };
    Counts counts() const;

    struct State;

private:
    explicit PortalCaptureStream(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The portal's casts as a stream source (a new session for each stream,
// without a dialog once the restore token is kept). Our own windows show
// in its frames where the desktop placed them.
std::unique_ptr<StreamSource> portalStreams();

}  // namespace platform::wayland
