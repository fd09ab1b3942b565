#pragma once
// Where a Wayland desktop gives a stream of frames of one screen: the wlroots
// screencopy protocol, or the ScreenCast portal with PipeWire.
#include <QRect>
#include <QString>
#include <memory>

#include "platform/capture_service.h"
#include "platform/screens.h"

namespace platform::wayland {

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The path's name, as --perm and --probe report it.
    virtual QString name() const = 0;
    // Frames of `pixels` inside `screen` (the screen's own pixels; empty: all of
    // it), at `config`'s size, pace and queue depth, the pointer drawn where
    // `config.showsCursor`. `leaveOutOurs`: our own windows do not show in the
    // frames. None when no stream can be made.
    virtual std::unique_ptr<CaptureStream> make(const Screen& screen, QRect pixels, const StreamConfiguration& config,
                                                bool leaveOutOurs) = 0;
};

class OurWindows;

// wlr-screencopy with damage; `ours` tells where our windows are, to leave them out.
std::shared_ptr<StreamSource> screencopyStreams(std::shared_ptr<OurWindows> ours);

}  // namespace platform::wayland
