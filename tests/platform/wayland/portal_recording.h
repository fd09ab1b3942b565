/*
 * Runs one recording from start to stop on behalf of the caller, waiting at each step, and returns
 * what came. Samples arrive on a queue of their own and are gathered under a mutex in a block
 * shared with the output handler, then copied into the result after the stop and a drain. A failed
 * start skips the recording itself and leaves the samples empty.
 */
#pragma once
// A recording stream from the ScreenCast portal run for a while on a test
// desktop, with what it delivered.
#include <QElapsedTimer>
#include <mutex>
#include <vector>

#include "platform/queues.h"
#include "platform/screens.h"
#include "platform/wayland/stream_source.h"
#include "support/wait.h"

namespace testsupport {

struct PortalRecording {
    std::optional<platform::CaptureError> startError, stopError;
    std::vector<platform::StreamSample> samples;  // complete ones
    int idle = 0;
    double seconds = 0;  // from the first sample to the stop
};

// Streams `pixels` of a 1920 × 1080 monitor at `size` and 30 frames a second
// until `enough` of them came or `timeoutMs` passed.
inline PortalRecording recordThroughPortal(platform::wayland::StreamSource& source, QRect pixels, QSize size, size_t enough,
                                           int timeoutMs) {
    PortalRecording out;
    platform::Screen screen;
    screen.number = 0;
    screen.frame = QRectF(0, 0, 1920, 1080);
    // Equal to the frame above, so one logical point is one pixel.
    screen.pixelGeometry = QRect(0, 0, 1920, 1080);
    platform::StreamConfiguration config;
    config.width = size.width();
    config.height = size.height();
    config.minimumFrameInterval = 1.0 / 30;
    config.queueDepth = 6;
    config.showsCursor = true;
    auto stream = source.make(screen, pixels, config, false);
    if (!stream) {
        out.startError = platform::CaptureError{"test", 0, "no stream made"};
        return out;
    }
    platform::SerialQueue queue("record");
    struct Shared {
        std::mutex m;
        std::vector<platform::StreamSample> samples;
        int idle = 0;
    };
    // The handler owns the block too, so it stays valid for as long as the stream keeps the
    // handler.
    auto shared = std::make_shared<Shared>();
    stream->addOutput([shared](const platform::StreamSample& s) {
        std::lock_guard l(shared->m);
        if (s.status == platform::FrameStatus::complete) shared->samples.push_back(s);
        else ++shared->idle;
    }, &queue);
    bool started = false, stopped = false;
    stream->onStopWithError = [&](const platform::CaptureError& e) { out.stopError = e; };
    stream->start([&](std::optional<platform::CaptureError> e) {
        out.startError = e;
        started = true;
    });
    waitUntil([&] { return started; }, 60000);
    if (!out.startError) {
        auto count = [&] {
            std::lock_guard l(shared->m);
            return shared->samples.size();
        };
        // An error ends the wait early, so a cast that dies does not use up the whole timeout.
        waitUntil([&] { return count() >= enough || out.stopError; }, timeoutMs);
        stream->stop([&](std::optional<platform::CaptureError>) { stopped = true; });
        waitUntil([&] { return stopped; }, 20000);
        // Lets samples queued before the stop reach the handler, so the copy below includes them.
        queue.drain();
    }
    std::lock_guard l(shared->m);
    out.samples = shared->samples;
    out.idle = shared->idle;
    // 40 samples 33 ms apart span 39 gaps, 1.287 s, so the rate is (count - 1) / seconds. Fewer
    // than two samples leave it at 0.
    if (out.samples.size() > 1) out.seconds = (out.samples.back().timeNs - out.samples.front().timeNs) / 1e9;
    return out;
}

}  // namespace testsupport
