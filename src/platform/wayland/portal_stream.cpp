#include "platform/wayland/portal_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/queues.h"
#include "platform/stream_outlet.h"
#include "platform/wayland/screencast_portal.h"
#include "platform/wayland/stream_frame.h"
#include "platform/wayland/stream_source.h"

namespace platform::wayland {
namespace {

CaptureError streamError(int code, const QString& why) { return {"wayland", code, why}; }

}  // namespace

struct PortalCaptureStream::State {
    State(PortalStreamSpec s, FeedOpener o)
        : spec(std::move(s)), open(std::move(o)), outlet(std::make_shared<StreamOutlet>(spec.queueDepth)) {}
    const PortalStreamSpec spec;
    const FeedOpener open;
    const std::shared_ptr<StreamOutlet> outlet;
    std::atomic<int64_t> dropped{0};

    std::mutex mutex;
    std::condition_variable wake;
    // Under mutex.
    bool started = false;
    bool running = false;  // the thread runs
    bool stopping = false;
    std::shared_ptr<FrameFeed> feed;
    std::vector<std::function<void(std::optional<CaptureError>)>> whenStopped;

    // Sleeps until `untilNs` or a stop; true when stopping.
    bool sleepUntil(int64_t untilNs) {
        std::unique_lock lock(mutex);
        wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(untilNs)), [&] { return stopping; });
        return stopping;
    }
    bool isStopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Ends the cast, on the main thread, once.
    void closeFeed() {
        std::shared_ptr<FrameFeed> f;
        {
            std::lock_guard lock(mutex);
            f = std::move(feed);
        }
        if (f) f->close();
    }
};

namespace {

// The thread's loop: the error that ended it, none when it was stopped.
std::optional<CaptureError> follow(PortalCaptureStream::State& st, FrameFeed& feed, bool drawCursor) {
    const PortalStreamSpec& spec = st.spec;
    const int64_t interval = std::max<int64_t>(spec.intervalNs, 1'000'000);
    uint64_t frameSeen = 0, cursorSeen = 0;
    bool lastComplete = false;
    int64_t changedAt = 0, lastSampleNs = 0, nextAllowed = 0;
    bool cursorShown = false;  // the last sample shows the pointer
    for (;;) {
        if (st.isStopping()) return std::nullopt;
        // Short waits, so that a stop is seen even if the feed never wakes.
        int waitMs = 200;
        if (lastComplete) waitMs = int(std::clamp<int64_t>((changedAt + spec.idleAfterNs - monotonicNs()) / 1'000'000 + 1, 1, 200));
        auto s = feed.waitForChange(frameSeen, cursorSeen, drawCursor, waitMs);
        if (st.isStopping()) return std::nullopt;
        if (s.ended) return streamError(8, s.why.isEmpty() ? QStringLiteral("the desktop ended the screen cast") : s.why);
        const bool newFrame = s.frameSerial > frameSeen;
        const bool newCursor = drawCursor && s.cursorSerial > cursorSeen;
        const int64_t now = monotonicNs();
        if (!newFrame && !newCursor) {
            if (lastComplete && now - changedAt >= spec.idleAfterNs) {
                st.outlet->deliver({QImage(), now, FrameStatus::idle});
                lastComplete = false;
            }
            continue;
        }
        if (s.frame.isNull()) {  // the pointer moved before the first frame
            cursorSeen = s.cursorSerial;
            continue;
        }
        // One sample a frame interval: a change before then waits, and the newest is taken.
        if (now < nextAllowed) {
            if (st.sleepUntil(nextAllowed)) return std::nullopt;
            s = feed.waitForChange(s.frameSerial, s.cursorSerial, drawCursor, 0);
            if (s.ended) return streamError(8, s.why.isEmpty() ? QStringLiteral("the desktop ended the screen cast") : s.why);
        }
        const QRect part = framePart(s.frame.size(), spec.screenPixels, spec.pixels);
        const bool shows = drawCursor && s.cursor.area().intersects(part);
        // Only the pointer moved: a new frame only if it shows, or showed, in the part.
        if (s.frameSerial == frameSeen && !shows && !cursorShown) {
            cursorSeen = s.cursorSerial;
            continue;
        }
        if (st.outlet->full()) {
            // The consumer is behind: the change waits until it has room.
            ++st.dropped;
            if (st.sleepUntil(monotonicNs() + interval)) return std::nullopt;
            continue;
        }
        frameSeen = s.frameSerial;
        cursorSeen = s.cursorSerial;
        if (part.isEmpty()) continue;
        QImage img = composeStreamFrame(s.frame, spec.screenPixels, spec.pixels, spec.size, drawCursor ? &s.cursor : nullptr);
        if (img.isNull()) continue;
        cursorShown = shows;
        // The time the screen looked so, but never closer than an interval to the last.
        int64_t t = std::max(s.frameNs, newCursor ? s.cursorNs : int64_t(0));
        if (lastSampleNs) t = std::max(t, lastSampleNs + interval);
        lastSampleNs = t;
        st.outlet->deliver({std::move(img), t, FrameStatus::complete});
        lastComplete = true;
        changedAt = monotonicNs();
        nextAllowed = t + interval;
    }
}

void run(std::shared_ptr<PortalCaptureStream::State> st, std::shared_ptr<FrameFeed> feed, bool drawCursor,
         std::function<void(const CaptureError&)> failed) {
    const std::optional<CaptureError> error = follow(*st, *feed, drawCursor);
    std::vector<std::function<void(std::optional<CaptureError>)>> waiting;
    bool asked;
    {
        std::lock_guard lock(st->mutex);
        st->running = false;
        asked = st->stopping;
        waiting.swap(st->whenStopped);
    }
    // The cast ends on the main thread, where its bus objects live.
    onMain([st, feed] { st->closeFeed(); });
    if (error && !asked) onMain([failed, e = *error] { failed(e); });
    for (auto& done : waiting) onMain([done] { done(std::nullopt); });
}

}  // namespace

PortalCaptureStream::PortalCaptureStream(PortalStreamSpec spec, FeedOpener open)
    : state_(std::make_shared<State>(std::move(spec), std::move(open))), self_(std::make_shared<CaptureStream*>(this)) {}

PortalCaptureStream::~PortalCaptureStream() {
    state_->outlet->detach();
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->wake.notify_all();
    }
    state_->closeFeed();
}

bool PortalCaptureStream::addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) {
    return state_->outlet->attach(std::move(handler), queue);
}

void PortalCaptureStream::start(std::function<void(std::optional<CaptureError>)> done) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started || state_->stopping) {
            onMain([done] { done(streamError(6, QStringLiteral("the stream has already run"))); });
            return;
        }
        state_->started = true;
    }
    auto failed = stopReporter(self_);
    const bool cursor = state_->spec.showsCursor;
    const double fps = state_->spec.intervalNs > 0 ? 1e9 / double(state_->spec.intervalNs) : 0;
    state_->open(cursor, fps, [st = state_, done, failed, cursor](std::shared_ptr<FrameFeed> feed, bool cursorMeta, QString error) {
        bool stopped;
        // The desktop's dialog lets the user share any monitor: only the one recorded will do.
        if (feed && feed->position() && !st->spec.logical.isEmpty() && *feed->position() != st->spec.logical.topLeft()) {
            error = QStringLiteral("the desktop shares the screen at (%1, %2), not the one being recorded at (%3, %4)")
                        .arg(feed->position()->x())
                        .arg(feed->position()->y())
                        .arg(st->spec.logical.x())
                        .arg(st->spec.logical.y());
            feed->close();
            feed.reset();
        }
        {
            std::lock_guard lock(st->mutex);
            stopped = st->stopping;
            if (feed && !stopped) {
                st->feed = feed;
                st->running = true;
            }
        }
        if (!feed) {
            done(streamError(7, error.isEmpty() ? QStringLiteral("the desktop gave no screen cast") : error));
        } else if (stopped) {
            // Stopped while the desktop was asked: the stop has been answered, the late cast ends here.
            feed->close();
            done(std::nullopt);
        } else {
            std::thread(run, st, feed, cursor && cursorMeta, failed).detach();
            done(std::nullopt);
        }
    });
}

void PortalCaptureStream::stop(std::function<void(std::optional<CaptureError>)> done) {
    bool now;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->wake.notify_all();
        now = !state_->running;
        if (!now) state_->whenStopped.push_back(std::move(done));
    }
    // The thread sees the stop at once: its wait on the cast returns. A
    // cast still being opened is not waited for.
    state_->closeFeed();
    if (now) onMain([done] { done(std::nullopt); });
}

PortalCaptureStream::Counts PortalCaptureStream::counts() const {
    return {state_->outlet->complete(), state_->outlet->idle(), state_->dropped.load()};
}

namespace {

class SessionFeed final : public FrameFeed {
public:
    explicit SessionFeed(std::shared_ptr<ScreenCastSession> session)
        : session_(std::move(session)), stream_(session_->stream()) {}
    ~SessionFeed() override {
        if (session_) session_->close();
    }
    PipeWireStream::State waitForChange(uint64_t frameSerial, uint64_t cursorSerial, bool cursor, int timeoutMs) override {
        if (!stream_) {
            PipeWireStream::State gone;
            gone.ended = true;
            gone.why = QStringLiteral("the screen cast session has ended");
            return gone;
        }
        return stream_->waitForChange(frameSerial, cursorSerial, cursor, timeoutMs);
    }
    void close() override {
        if (session_) session_->close();
    }
    std::optional<QPoint> position() const override { return session_ ? session_->position() : std::nullopt; }

private:
    std::shared_ptr<ScreenCastSession> session_;
    std::shared_ptr<PipeWireStream> stream_;  // held past close(), so that a wait under way ends cleanly
};

void openSessionFeed(bool cursor, double maxFps, std::function<void(std::shared_ptr<FrameFeed>, bool, QString)> done) {
    ScreenCastSession::open(cursor ? CastCursor::metadata : CastCursor::hidden, maxFps,
                            [done](std::shared_ptr<ScreenCastSession> session, QString error) {
        if (!session) return done(nullptr, false, error);
        const bool meta = session->cursor() == CastCursor::metadata;
        done(std::make_shared<SessionFeed>(std::move(session)), meta, QString());
    });
}

class PortalStreams final : public StreamSource {
public:
    QString name() const override { return QStringLiteral("xdg-desktop-portal ScreenCast (PipeWire)"); }
    // Our windows are not cut out: GNOME and KDE place a client's windows
    // themselves and tell no client where, so their rectangles are not known
    // here (cutting where Qt asked for them cut the wrong places).
    std::unique_ptr<CaptureStream> make(const Screen& screen, QRect pixels, const StreamConfiguration& config, bool) override {
        PortalStreamSpec spec;
        spec.logical = QRect(screen.pixelGeometry.topLeft(), screen.frame.size().toSize());
        spec.screenPixels = screen.pixelGeometry.size();
        spec.pixels = pixels;
        if (config.width > 0 && config.height > 0) spec.size = QSize(config.width, config.height);
        spec.showsCursor = config.showsCursor;
        spec.intervalNs = int64_t(std::llround(config.minimumFrameInterval * 1e9));
        spec.queueDepth = std::max(1, config.queueDepth);
        return std::make_unique<PortalCaptureStream>(spec, openSessionFeed);
    }
};

}  // namespace

std::unique_ptr<StreamSource> portalStreams() { return std::make_unique<PortalStreams>(); }

}  // namespace platform::wayland
