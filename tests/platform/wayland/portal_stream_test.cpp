// The portal's recording stream over a cast we feed by hand: what reaches
// the consumer, how often, and what ends it.
#include "platform/wayland/portal_stream.h"

#include <gtest/gtest.h>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/queues.h"
#include "platform/stream_thread.h"
#include "support/wait.h"

using platform::CaptureError;
using platform::FrameStatus;
using platform::StreamSample;
using platform::wayland::FrameFeed;
using platform::wayland::PipeWireStream;
using platform::wayland::PortalCaptureStream;
using platform::wayland::PortalStreamSetup;
using testsupport::waitUntil;

namespace {

// A cast whose frames and pointer the test sends.
class HandFeed final : public FrameFeed {
public:
    // Replaces the current frame and raises its serial under one lock, so a waiter never sees a
    // new serial with an old picture. Frames are not queued: one sent before the last was picked
    // up takes its place.
    void frame(QRgb colour, QSize size = {200, 100}) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(colour);
        {
            std::lock_guard l(m_);
            s_.frame = img;
            ++s_.frameSerial;
            s_.frameNs = platform::monotonicNs();
        }
        cv_.notify_all();
    }
    // Moves the pointer without touching the frame or its serial, so a waiter can tell a pointer
    // move from a new picture. The shape, a 4 × 4 opaque green square, is set on the first call
    // and kept.
    void pointer(QPoint at) {
        {
            std::lock_guard l(m_);
            s_.cursor.visible = true;
            s_.cursor.position = at;
            QImage shape(4, 4, QImage::Format_ARGB32_Premultiplied);
            shape.fill(0xff00ff00);
            if (s_.cursor.bitmap.isNull()) s_.cursor.bitmap = shape;
            ++s_.cursorSerial;
            s_.cursorNs = platform::monotonicNs();
        }
        cv_.notify_all();
    }
    void end(const QString& why) {
        {
            std::lock_guard l(m_);
            s_.ended = true;
            s_.why = why;
        }
        cv_.notify_all();
    }
    // Compares against the serials the caller saw last, so a change made before the call returns
    // at once instead of being missed. Pointer moves wake it only when `cursor` is set. A timeout
    // returns the state as it stands; the caller tells it from a change by the unchanged serials.
    PipeWireStream::State waitForChange(uint64_t frameSerial, uint64_t cursorSerial, bool cursor, int timeoutMs) override {
        std::unique_lock l(m_);
        cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
            return s_.ended || s_.frameSerial > frameSerial || (cursor && s_.cursorSerial > cursorSerial);
        });
        return s_;
    }
    // Also ends the feed, so a thread blocked in waitForChange wakes at once instead of sitting
    // out its timeout.
    void close() override {
        closed = true;
        end("closed");
    }
    std::optional<QPoint> position() const override { return at; }
    std::atomic<bool> closed{false};
    // Where the shared monitor lies on the desktop; empty plays a desktop that does not tell. Set
    // it before the start.
    std::optional<QPoint> at;

private:
    std::mutex m_;
    std::condition_variable cv_;
    PipeWireStream::State s_;
};

// Samples as the consumer got them: written on the record queue and read by the test's thread,
// hence the lock and the copy that snapshot() returns.
struct Received {
    std::mutex m;
    std::vector<StreamSample> samples;
    std::vector<StreamSample> snapshot() {
        std::lock_guard l(m);
        return samples;
    }
    size_t count(FrameStatus status) {
        std::lock_guard l(m);
        return std::count_if(samples.begin(), samples.end(), [&](const StreamSample& s) { return s.status == status; });
    }
};

// A stream wired to a HandFeed, with what it reported. The stream is declared after the queue and
// the feed and is therefore destroyed before them.
struct Rig {
    std::shared_ptr<HandFeed> feed = std::make_shared<HandFeed>();
    platform::SerialQueue queue{"record"};
    std::shared_ptr<Received> got = std::make_shared<Received>();
    std::unique_ptr<PortalCaptureStream> stream;
    // Two levels: the outer is empty until the start has answered, the inner is empty when it
    // succeeded and holds the error when it failed.
    std::optional<std::optional<CaptureError>> started;
    std::optional<CaptureError> stoppedWith;
    bool opened = false;

    // The opener given to the stream answers at once, with no feed and a reason when `refusal` is
    // set, otherwise with the feed. `cursorMeta` tells the stream whether the pointer comes apart
    // from the frames.
    explicit Rig(PortalStreamSetup setup, QString refusal = {}, bool cursorMeta = true) {
        stream = std::make_unique<PortalCaptureStream>(setup, [this, refusal, cursorMeta](bool, double, auto done) {
            opened = true;
            if (!refusal.isEmpty()) return done(nullptr, false, refusal);
            done(feed, cursorMeta, QString());
        });
        stream->onStopWithError = [this](const CaptureError& e) { stoppedWith = e; };
    }
    void start(std::function<void(const StreamSample&)> also = {}) {
        ASSERT_TRUE(stream->addOutput(
            [got = got, also](const StreamSample& s) {
                // Runs before the lock is taken, so a hook that blocks holds up the queue but not
                // a test that calls count() or snapshot().
                if (also) also(s);
                std::lock_guard l(got->m);
                got->samples.push_back(s);
            },
            &queue));
        stream->start([this](std::optional<CaptureError> e) { started = e; });
        ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    }
    void stop() {
        bool done = false;
        stream->stop([&](std::optional<CaptureError>) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The stop's answer does not show that the consumer has handled what was queued; after the
        // drain a snapshot is complete.
        queue.drain();
    }
};

// A 200 × 100 monitor, the size of HandFeed's default frame. With no size given the picture is not
// scaled, which the tests that read single pixels rely on. The idle sample is due after 100 ms
// without a change.
PortalStreamSetup setup(QRect pixels = {}, QSize size = {}, int64_t intervalNs = 33'000'000, int depth = 6) {
    PortalStreamSetup s;
    s.screenPixels = {200, 100};
    s.pixels = pixels;
    s.size = size;
    s.intervalNs = intervalNs;
    s.queueDepth = depth;
    s.idleAfterNs = 100'000'000;
    return s;
}

TEST(PortalStream, ACastTheDesktopRefusesFailsTheStartWithTheDesktopsReason) {
    Rig rig(setup(), "screen cast portal: Start: the desktop did not give its consent (the request was cancelled)");
    rig.start();
    // The outer optional was checked in start(); this asks for the error inside it.
    ASSERT_TRUE(rig.started->has_value());
    EXPECT_TRUE((*rig.started)->message.contains("consent")) << (*rig.started)->message.toStdString();
    EXPECT_TRUE(rig.got->snapshot().empty());
}

TEST(PortalStream, ACastOfAnotherMonitorThanTheOneRecordedIsRefused) {
    struct Case {
        std::optional<QPoint> shared;
        bool starts;
    };
    // The recorded monitor sits at (0, 0). A cast at (1920, 0) is another one and is refused, one
    // at (0, 0) matches, and one without a position cannot be compared, so it is let through.
    for (const Case& c : {Case{QPoint(1920, 0), false}, Case{QPoint(0, 0), true}, Case{std::nullopt, true}}) {
        PortalStreamSetup s = setup();
        s.logical = QRect(0, 0, 1920, 1080);
        Rig rig(s);
        rig.feed->at = c.shared;
        rig.start();
        EXPECT_EQ(!rig.started->has_value(), c.starts);
        if (!c.starts) {
            EXPECT_TRUE((*rig.started)->message.contains("not the one being recorded")) << (*rig.started)->message.toStdString();
            EXPECT_TRUE(rig.feed->closed.load()) << "the wrong cast was left open";
        }
        // Runs for the refused case too: a stop after a failed start must still answer.
        rig.stop();
    }
}

TEST(PortalStream, ACastThatEndsStopsTheStreamWithItsReasonOnce) {
    Rig rig(setup());
    rig.start();
    ASSERT_FALSE(rig.started->has_value());
    rig.feed->frame(0xff112233);
    // Waits for a delivered frame first, so the end below hits a running stream and not one still
    // starting.
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) == 1; }));
    rig.feed->end("the user stopped sharing the screen");
    ASSERT_TRUE(waitUntil([&] { return rig.stoppedWith.has_value(); }));
    EXPECT_TRUE(rig.stoppedWith->message.contains("stopped sharing")) << rig.stoppedWith->message.toStdString();
    // Stopping afterwards (as the recorder does) completes at once and closes the cast.
    rig.stop();
    EXPECT_TRUE(waitUntil([&] { return rig.feed->closed.load(); }));
}

TEST(PortalStream, FramesArriveCutScaledAtMostOneAnIntervalThenOneIdleSample) {
    const int64_t interval = 40'000'000;
    Rig rig(setup({20, 10, 50, 40}, {100, 80}, interval));
    rig.start();
    // The desktop sends faster than the interval, then stops (nothing changes).
    const int sent = 40;
    // The red value numbers the frames, 0 to 39. At 5 ms or more apart they take at least 200 ms,
    // room for about six samples at one per 40 ms.
    for (int i = 0; i < sent; ++i) {
        rig.feed->frame(qRgb(i, 0x40, 0x80));
        QThread::usleep(5000);
    }
    // Samples 40 ms apart stay under the 100 ms idle limit, so the idle sample is expected only
    // once the sending has stopped.
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::idle) == 1; }));
    rig.stop();
    const auto samples = rig.got->snapshot();
    std::vector<StreamSample> complete;
    for (const auto& s : samples)
        if (s.status == FrameStatus::complete) complete.push_back(s);
    ASSERT_GE(complete.size(), 2u);
    EXPECT_LT(complete.size(), size_t(sent)) << "every frame was passed on, faster than the interval";
    for (size_t i = 1; i < complete.size(); ++i) EXPECT_GE(complete[i].timeNs - complete[i - 1].timeNs, interval) << i;
    for (const auto& s : complete) EXPECT_EQ(s.image.size(), QSize(100, 80));
    // The newest frame is the last one delivered, and the idle sample comes after it.
    EXPECT_EQ(qRed(complete.back().image.pixel(0, 0)), sent - 1);
    EXPECT_EQ(samples.back().status, FrameStatus::idle);
}

TEST(PortalStream, AConsumerThatFallsBehindHasAtMostTheQueueDepthWaiting) {
    const int depth = 2;
    // A 1 ms interval is shorter than the 3 ms between frames, so it is the full queue and not the
    // interval that makes samples drop.
    Rig rig(setup({}, {}, 1'000'000, depth));
    std::mutex gate;
    // Locked before the start, so the very first sample blocks in the handler and the queue stands
    // still until the unlock.
    std::unique_lock hold(gate);
    std::atomic<int> inHandler{0};
    rig.start([&](const StreamSample&) {
        ++inHandler;
        std::lock_guard pass(gate);
    });
    for (int i = 0; i < 30; ++i) {
        rig.feed->frame(qRgb(i, 0, 0));
        QThread::usleep(3000);
    }
    ASSERT_TRUE(waitUntil([&] { return rig.stream->counts().dropped > 0; }));
    // The sample stuck in the handler counts towards the depth: with a depth of 2, one is being
    // handled and one waits.
    EXPECT_EQ(rig.stream->counts().complete, depth) << "samples were queued past the depth";
    hold.unlock();
    // Once the consumer catches up, the newest frame follows.
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) > size_t(depth); }));
    rig.stop();
    const auto samples = rig.got->snapshot();
    // An idle sample may already have followed the last picture; then the picture is the one
    // before it. Red 29 is the last of the 30 frames.
    EXPECT_EQ(qRed(samples.back().status == FrameStatus::complete ? samples.back().image.pixel(0, 0)
                                                                   : samples[samples.size() - 2].image.pixel(0, 0)),
              29);
}

TEST(PortalStream, APointerThatMovesOverThePartMakesAFrameOfItsOwnOneElsewhereDoesNot) {
    // The part is the right half, x from 100 to 199, unscaled.
    Rig rig(setup({100, 0, 100, 100}, {}, 1'000'000));
    rig.start();
    rig.feed->frame(0xff000000);
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) == 1; }));
    // Left of the part: no frame.
    rig.feed->pointer({20, 20});
    // With a 1 ms interval a wrongly made frame would have come long before 150 ms. An idle sample
    // may come meanwhile, so only complete ones are counted.
    testsupport::pump(150);
    EXPECT_EQ(rig.got->count(FrameStatus::complete), 1u);
    // Into the part: a frame with the pointer drawn where it is.
    rig.feed->pointer({130, 40});
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) == 2; }));
    auto samples = rig.got->snapshot();
    QImage shown;
    // Keeps the last complete picture, passing over idle samples.
    for (const auto& s : samples)
        if (s.status == FrameStatus::complete) shown = s.image;
    // The pointer at (130, 40) lies at (30, 40) in the part, so (31, 41) falls inside its green
    // square and (10, 10) shows the frame behind it.
    EXPECT_EQ(shown.pixel(31, 41), 0xff00ff00u);
    EXPECT_EQ(shown.pixel(10, 10), 0xff000000u);
    // Out again: one frame without it.
    rig.feed->pointer({20, 20});
    // Leaving the part needs a frame as well, or the recording would go on showing the pointer
    // where it was last seen.
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) == 3; }));
    samples = rig.got->snapshot();
    for (const auto& s : samples)
        if (s.status == FrameStatus::complete) shown = s.image;
    EXPECT_EQ(shown.pixel(31, 41), 0xff000000u);
    rig.stop();
}

TEST(PortalStream, APointerTheDesktopDrawsItselfIsNotDrawnAgain) {
    // The desktop offered no metadata mode: its frames carry the pointer already.
    Rig rig(setup({}, {}, 1'000'000), {}, false);
    rig.start();
    // Sent before the frame, so the pointer is already known when the picture is made and would
    // show at (31, 31) if it were drawn.
    rig.feed->pointer({30, 30});
    rig.feed->frame(0xff000000);
    ASSERT_TRUE(waitUntil([&] { return rig.got->count(FrameStatus::complete) == 1; }));
    rig.feed->pointer({60, 30});
    testsupport::pump(150);
    // The second move made no frame either: without metadata, pointer changes do not count as
    // news.
    EXPECT_EQ(rig.got->count(FrameStatus::complete), 1u);
    EXPECT_EQ(rig.got->snapshot().front().image.pixel(31, 31), 0xff000000u);
    rig.stop();
}

TEST(PortalStream, StoppingBeforeTheCastHasOpenedStartsNothingAndTheLateCastIsClosed) {
    std::function<void(std::shared_ptr<FrameFeed>, bool, QString)> later;
    auto feed = std::make_shared<HandFeed>();
    platform::SerialQueue queue("record");
    int samples = 0;
    // Keeps the answer callback instead of calling it, so the cast stays pending until the test
    // answers by hand.
    auto stream = std::make_unique<PortalCaptureStream>(setup(), [&](bool, double, auto done) { later = done; });
    ASSERT_TRUE(stream->addOutput([&](const StreamSample&) { ++samples; }, &queue));
    std::optional<std::optional<CaptureError>> started;
    bool stopped = false;
    stream->start([&](std::optional<CaptureError> e) { started = e; });
    // The desktop is asked (its dialog may be up); the user stops meanwhile.
    ASSERT_TRUE(waitUntil([&] { return bool(later); }));
    stream->stop([&](std::optional<CaptureError>) { stopped = true; });
    // Both callbacks must come while the cast is still unanswered: the stop completes, and the
    // pending start is answered too.
    ASSERT_TRUE(waitUntil([&] { return stopped && started.has_value(); })) << "the stop waited for the desktop";
    later(feed, true, QString());  // the desktop answers after the stop
    // Checked right after the answer without waiting, so the late feed has to be closed within
    // that call.
    EXPECT_TRUE(feed->closed.load()) << "the late cast was left open";
    feed->frame(0xff0000ff);
    testsupport::pump(100);
    // `samples` is a plain int that the handler would raise on the queue, so the queue is emptied
    // before it is read here.
    queue.drain();
    EXPECT_EQ(samples, 0);
}

}  // namespace
