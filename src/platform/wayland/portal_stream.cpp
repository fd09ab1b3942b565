#include "platform/wayland/portal_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/queues.h"
#include "platform/wayland/screencast_portal.h"
#include "platform/wayland/stream_frame.h"
#include "platform/wayland/stream_source.h"

namespace platform::wayland {
namespace {

CaptureError streamError(int code, const QString& why) { return {"wayland", code, why}; }

}  // namespace

struct PortalCaptureStream::State : StreamShared {
    State(PortalStreamSetup s, FeedOpener o) : StreamShared(std::max(1, s.queueDepth)), setup(std::move(s)), open(std::move(o)) {}
    const PortalStreamSetup setup;
    const FeedOpener open;

    // Under mutex: the main thread's answer to the opening.
    bool answered = false;
    std::shared_ptr<FrameFeed> feed;
    bool cursorMeta = false;
    QString openError;
};

namespace {

CaptureError castEnded(const QString& why) {
    return streamError(8, why.isEmpty() ? QStringLiteral("the desktop ended the screen cast") : why);
}

// Opens the cast on the main thread; the answer lands in `st`. A cast that
// opens after the stream was stopped is closed at once.
void openCast(const std::shared_ptr<PortalCaptureStream::State>& st) {
    const bool cursor = st->setup.showsCursor;
    const double fps = st->setup.intervalNs > 0 ? 1e9 / double(st->setup.intervalNs) : 0;
    st->open(cursor, fps, [st](std::shared_ptr<FrameFeed> feed, bool cursorMeta, QString error) {
        // The desktop's dialog lets the user share any monitor: only the one recorded will do.
        if (feed && feed->position() && !st->setup.logical.isEmpty() && *feed->position() != st->setup.logical.topLeft()) {
            error = QStringLiteral("the desktop shares the screen at (%1, %2), not the one being recorded at (%3, %4)")
                        .arg(feed->position()->x())
                        .arg(feed->position()->y())
                        .arg(st->setup.logical.x())
                        .arg(st->setup.logical.y());
            feed->close();
            feed.reset();
        }
        std::unique_lock lock(st->mutex);
        if (st->stopping) {
            lock.unlock();
            if (feed) feed->close();
            return;
        }
        st->answered = true;
        st->feed = feed;
        st->cursorMeta = cursorMeta;
        st->openError = feed ? QString() : (error.isEmpty() ? QStringLiteral("the desktop gave no screen cast") : error);
        st->wake.notify_all();
    });
}

// Follows the cast until a stop or its end: the error that ended it, none when it was stopped.
std::optional<CaptureError> follow(PortalCaptureStream::State& st, FrameFeed& feed, bool drawCursor) {
    const PortalStreamSetup& setup = st.setup;
    const int64_t interval = std::max<int64_t>(setup.intervalNs, 1'000'000);
    uint64_t frameSeen = 0, cursorSeen = 0;
    bool lastComplete = false;
    int64_t changedAt = 0, lastSampleNs = 0, nextAllowed = 0;
    bool cursorShown = false;  // the last sample shows the pointer
    for (;;) {
        if (st.stopAsked) return std::nullopt;
        // Short waits, so that a stop is seen though the cast does not wake us.
        int waitMs = 100;
        if (lastComplete) waitMs = int(std::clamp<int64_t>((changedAt + setup.idleAfterNs - monotonicNs()) / 1'000'000 + 1, 1, 100));
        auto s = feed.waitForChange(frameSeen, cursorSeen, drawCursor, waitMs);
        if (st.stopAsked) return std::nullopt;
        if (s.ended) return castEnded(s.why);
        const bool newFrame = s.frameSerial > frameSeen;
        const bool newCursor = drawCursor && s.cursorSerial > cursorSeen;
        const int64_t now = monotonicNs();
        if (!newFrame && !newCursor) {
            if (lastComplete && now - changedAt >= setup.idleAfterNs) {
                st.deliver({QImage(), now, FrameStatus::idle});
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
            if (!st.sleepUntil(nextAllowed)) return std::nullopt;
            s = feed.waitForChange(s.frameSerial, s.cursorSerial, drawCursor, 0);
            if (s.ended) return castEnded(s.why);
        }
        const QRect part = framePart(s.frame.size(), setup.screenPixels, setup.pixels);
        const bool shows = drawCursor && s.cursor.area().intersects(part);
        // Only the pointer moved: a new frame only if it shows, or showed, in the part.
        if (s.frameSerial == frameSeen && !shows && !cursorShown) {
            cursorSeen = s.cursorSerial;
            continue;
        }
        if (st.full()) {
            // The consumer is behind: the change waits until it has room.
            ++st.dropped;
            if (!st.sleepUntil(monotonicNs() + interval)) return std::nullopt;
            continue;
        }
        frameSeen = s.frameSerial;
        cursorSeen = s.cursorSerial;
        QImage img = composeStreamFrame(s.frame, setup.screenPixels, setup.pixels, setup.size, drawCursor ? &s.cursor : nullptr);
        if (img.isNull()) continue;
        cursorShown = shows;
        // The time the screen looked so, but never closer than an interval to the last.
        int64_t t = std::max(s.frameNs, newCursor ? s.cursorNs : int64_t(0));
        if (lastSampleNs) t = std::max(t, lastSampleNs + interval);
        lastSampleNs = t;
        st.deliver({std::move(img), t, FrameStatus::complete});
        lastComplete = true;
        changedAt = monotonicNs();
        nextAllowed = t + interval;
    }
}

ThreadedStream::Body body(std::shared_ptr<PortalCaptureStream::State> st) {
    return [st](const ThreadedStream::Opened& opened) -> std::optional<CaptureError> {
        onMain([st] { openCast(st); });
        std::shared_ptr<FrameFeed> feed;
        bool cursorMeta = false;
        QString error;
        {
            // The first consent may be a dialog the user takes their time with.
            std::unique_lock lock(st->mutex);
            st->wake.wait(lock, [&] { return st->answered || st->stopping; });
            if (st->stopping && !st->answered) {
                lock.unlock();
                opened(std::nullopt);  // stopped before the desktop answered: nothing to tell
                return std::nullopt;
            }
            feed = std::move(st->feed);
            cursorMeta = st->cursorMeta;
            error = st->openError;
        }
        if (!feed) {
            opened(streamError(7, error));
            return std::nullopt;
        }
        opened(std::nullopt);
        auto result = follow(*st, *feed, st->setup.showsCursor && cursorMeta);
        // The cast ends on the main thread, where its bus objects live.
        onMain([feed] { feed->close(); });
        return result;
    };
}

}  // namespace

PortalCaptureStream::PortalCaptureStream(PortalStreamSetup setup, FeedOpener open)
    : PortalCaptureStream(std::make_shared<State>(std::move(setup), std::move(open))) {}

PortalCaptureStream::PortalCaptureStream(std::shared_ptr<State> state)
    : ThreadedStream(state, "wayland", body(state)), state_(std::move(state)) {}

PortalCaptureStream::Counts PortalCaptureStream::counts() const {
    return {state_->complete.load(), state_->idle.load(), state_->dropped.load()};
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
        PortalStreamSetup setup;
        setup.logical = QRect(screen.pixelGeometry.topLeft(), screen.frame.size().toSize());
        setup.screenPixels = screen.pixelGeometry.size();
        setup.pixels = pixels;
        if (config.width > 0 && config.height > 0) setup.size = QSize(config.width, config.height);
        setup.showsCursor = config.showsCursor;
        setup.intervalNs = int64_t(std::llround(config.minimumFrameInterval * 1e9));
        setup.queueDepth = std::max(1, config.queueDepth);
        return std::make_unique<PortalCaptureStream>(setup, openSessionFeed);
    }
};

}  // namespace

std::unique_ptr<StreamSource> portalStreams() { return std::make_unique<PortalStreams>(); }

}  // namespace platform::wayland
