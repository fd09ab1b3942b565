#pragma once
// A recording stream on X11. One thread of its own grabs the rectangle
// through MIT-SHM at most once per frame interval; XDamage tells whether
// anything in it changed, so a still screen costs neither a grab nor a
// conversion (one idle sample marks the pause), but for one check grab
// every two seconds. The pointer comes from
// XFixes and is drawn into the frame, also when only the pointer moved.
// At most `queueDepth` samples wait for the consumer: when they are all
// taken, a frame is not grabbed at all until one is handled.
#include <QRect>
#include <QSize>
#include <atomic>
#include <memory>

#include "platform/capture_service.h"
#include "platform/stream_thread.h"
#include "platform/x11/window_cover.h"

namespace platform::x11 {

struct StreamSource {
    QRect pixels;             // root pixels grabbed
    QSize size;               // delivered size; the grab is scaled to it
    bool showsCursor = true;
    int64_t intervalNs = 0;   // at least this long between two frames
    int queueDepth = 3;
    LeftOut leftOut;
    // How often a screen that XDamage calls still is grabbed and compared all
    // the same; a difference means damage is not to be trusted on this server.
    int64_t checkIntervalNs = 2'000'000'000;
    bool useDamage = true;  // false: compare every grab with the last (tests)
};

class X11CaptureStream final : public ThreadedStream {
public:
    explicit X11CaptureStream(StreamSource source);

    // What the stream did so far (benchmarks and tests read it).
    struct Counts {
        int64_t grabs = 0;     // screen grabs
        int64_t complete = 0;  // complete samples queued
        int64_t idle = 0;      // idle samples queued
        int64_t dropped = 0;   // frame times skipped because the consumer was behind
    };
    Counts counts() const;
    const StreamSource& source() const;

    struct State;

private:
    explicit X11CaptureStream(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace platform::x11
