#pragma once
// A recording stream on wlroots desktops. A thread of its own asks wlr-screencopy for a copy of
// the output at most once per frame interval, and the compositor answers only once something on
// the output has changed, so a still screen costs no copy (one idle sample marks the pause). The
// compositor draws the pointer in where it is asked to. At most `queueDepth` samples wait for
// the consumer: when they are all taken, no copy is asked for until one is handled.
//
// Our own windows cannot be hidden from the copy (the recorder's panel must stay on screen), so
// where they are left out they are cut from each frame by their rectangles and what lay there
// the last time it was seen is painted in: first the still the area picker's cover showed (when
// it is less than a minute old; black where there is none), then frames in which no window of
// ours covered that part. What changes under our windows is therefore not recorded, and a
// change only inside them (the panel's clock) is not a change. The whole output is copied and
// the part cut here: the compositor's damage is the output's, whatever part is asked for.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <memory>

#include "platform/capture_service.h"
#include "platform/stream_thread.h"

namespace platform::wayland {

class OurWindows;

struct ScreencopyStreamSetup {
    QString output;           // the output's name
    QRect pixels;             // the part recorded, in the output's pixels; empty: all of it
    QSize size;               // delivered size; the cut is fitted to it (empty: the cut's own)
    bool showsCursor = true;
    int64_t intervalNs = 0;   // at least this long between two frames
    int queueDepth = 3;
    std::shared_ptr<OurWindows> ours;  // none: our windows are recorded like any other
};

class ScreencopyStream final : public ThreadedStream {
public:
    explicit ScreencopyStream(ScreencopyStreamSetup setup);

    // What the stream did so far (benchmarks and tests read it).
    struct Counts {
        int64_t copies = 0;    // copies the compositor made
        int64_t complete = 0;  // complete samples queued
        int64_t idle = 0;      // idle samples queued
        int64_t dropped = 0;   // frame times skipped because the consumer was behind
    };
    Counts counts() const;

    struct State;

private:
    explicit ScreencopyStream(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The pieces of a frame, apart for the tests.
namespace frames {

// A layout region (logical pixels) of windows in the picture of an output at `logical`
// whose picture is `picture` pixels: the pixels they cover, rounded outwards.
QRegion inPicture(const QRegion& layout, const QRect& logical, QSize picture);

// Whether `damage` (picture pixels) changed anything of `cut` that is not under `ours`.
bool changedOutside(const QRect& damage, const QRect& cut, const QRegion& ours);

// `fresh` (the cut, at `cut` in the picture) with what lies under `ours` (picture pixels) taken
// from `under` (a picture of the same cut); black where `under` is none.
QImage leaveOut(QImage fresh, const QRect& cut, const QRegion& ours, const QImage& under);

}  // namespace frames

}  // namespace platform::wayland
