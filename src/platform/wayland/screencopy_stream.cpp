#include "platform/wayland/screencopy_stream.h"

#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/queues.h"
#include "platform/wayland/our_windows.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/stream_source.h"

namespace platform::wayland {

namespace frames {

QRegion inPicture(const QRegion& layout, const QRect& logical, QSize picture) {
    QRegion out;
    if (logical.isEmpty() || picture.isEmpty()) return out;
    const double fx = double(picture.width()) / logical.width();
    const double fy = double(picture.height()) / logical.height();
    for (const QRect& r : layout) {
        const QRect on = r.intersected(logical).translated(-logical.topLeft());
        if (on.isEmpty()) continue;
        const int left = int(std::floor(on.x() * fx)), top = int(std::floor(on.y() * fy));
        const int right = int(std::ceil((on.x() + on.width()) * fx)), bottom = int(std::ceil((on.y() + on.height()) * fy));
        out += QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(0, 0), picture));
    }
    return out;
}

bool changedOutside(const QRect& damage, const QRect& cut, const QRegion& ours) {
    return !(QRegion(damage.intersected(cut)) - ours).isEmpty();
}

QImage leaveOut(QImage fresh, const QRect& cut, const QRegion& ours, const QImage& under) {
    const QRegion here = ours.intersected(cut).translated(-cut.topLeft());
    if (here.isEmpty()) return fresh;
    QPainter p(&fresh);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (under.size() == fresh.size()) {
        p.setClipRegion(here);
        p.drawImage(0, 0, under);
    } else {
        for (const QRect& r : here) p.fillRect(r, Qt::black);
    }
    return fresh;
}

}  // namespace frames

namespace {

CaptureError streamError(int code, const QString& what) { return {"wayland", code, what}; }

// Our windows move rarely and only by the user's hand; sway is asked where they are at most this often.
constexpr auto kOursMaxAge = std::chrono::milliseconds(250);
// The area picker's still is seconds old when the recording starts; an older one shows a past screen.
constexpr auto kSeenMaxAge = std::chrono::seconds(60);

}  // namespace

struct ScreencopyStream::State : StreamShared {
    explicit State(ScreencopyStreamSetup s) : StreamShared(s.queueDepth), setup(std::move(s)) {}
    const ScreencopyStreamSetup setup;
    std::atomic<int64_t> copies{0};
};

namespace {

// The connection and pictures of one running stream, used only by its thread.
class Session {
public:
    explicit Session(ScreencopyStream::State& st) : st_(st), s_(st.setup) {}

    std::optional<CaptureError> open() {
        QString why;
        sc_ = Screencopy::connect(&why);
        if (!sc_) return streamError(1, why);
        if (!output()) return streamError(2, QStringLiteral("there is no output named \"%1\"").arg(s_.output));
        return std::nullopt;
    }

    // When the next copy is asked for. A copy comes with the first output frame that changed
    // after the ask, so the next one is asked for as soon as a frame is delivered, and one that
    // comes early waits for the interval's end: asked only at the interval's end, a copy would
    // wait for the output's next frame, and the stream would run at the output's rate less its jitter.
    int64_t nextAskNs() const { return nextAsk_; }

    // One copy, once something changed. False (with the reason) when the stream cannot go on.
    bool tick(QString* why) {
        const int64_t interval = std::max<int64_t>(s_.intervalNs, 1'000'000);
        // Changes wait in the compositor until the consumer has room again.
        if (st_.full()) {
            ++st_.dropped;
            nextAsk_ = monotonicNs() + interval;
            return true;
        }
        const std::function<bool()> waiting = [&] {
            if (st_.stopAsked) return false;
            if (lastComplete_ && monotonicNs() - deliveredAt_ >= interval) pause();
            return true;
        };
        auto copied = sc_->copyWhenDamaged(s_.output, s_.showsCursor, waiting, why);
        if (!copied) return why->isEmpty();
        ++st_.copies;
        int64_t now = monotonicNs();
        // Asked for again at once if this copy ends in a frame; else after an interval.
        nextAsk_ = now + interval;
        const QImage& picture = copied->image;
        const QRect cut = s_.pixels.isEmpty() ? picture.rect() : s_.pixels.intersected(picture.rect());
        if (cut.isEmpty()) {
            *why = QStringLiteral("the recorded part lies outside the output \"%1\"").arg(s_.output);
            return false;
        }
        QRegion ours;
        if (s_.ours)
            if (auto info = output()) ours = frames::inPicture(s_.ours->region(kOursMaxAge), info->logical, picture.size());
        // Only our windows (the panel's clock) changed: the frame is the one before.
        if (!last_.isNull() && !frames::changedOutside(copied->damage, cut, ours)) {
            pause();
            return true;
        }
        QImage frame = cut == picture.rect() ? picture : picture.copy(cut);
        if (!ours.intersected(cut).isEmpty()) {
            QImage under = last_;
            if (under.isNull()) {
                const QImage seen = rememberedScreen(s_.output, kSeenMaxAge);
                if (seen.size() == picture.size()) under = seen.copy(cut);
            }
            frame = frames::leaveOut(std::move(frame), cut, ours, under);
        }
        // A copy that came early (a fast output) waits: never two frames within one interval.
        if (deliveredAt_ && now < deliveredAt_ + interval) {
            const int64_t due = deliveredAt_ + interval;
            if (!st_.sleepUntil(due)) return true;
            now = std::max(due, monotonicNs());
        }
        last_ = frame;
        lastComplete_ = true;
        deliveredAt_ = now;
        st_.deliver({fitToSize(frame, s_.size.width(), s_.size.height()), now, FrameStatus::complete});
        nextAsk_ = monotonicNs();
        return true;
    }

private:
    std::optional<OutputInfo> output() const {
        for (const OutputInfo& o : sc_->outputs())
            if (o.name == s_.output) return o;
        return std::nullopt;
    }

    // One idle sample when the picture stops changing.
    void pause() {
        if (lastComplete_) st_.deliver({QImage(), monotonicNs(), FrameStatus::idle});
        lastComplete_ = false;
    }

    ScreencopyStream::State& st_;
    const ScreencopyStreamSetup& s_;
    std::shared_ptr<Screencopy> sc_;
    QImage last_;  // the last frame delivered, before it was fitted: what lies under our windows
    bool lastComplete_ = false;
    int64_t deliveredAt_ = 0;
    int64_t nextAsk_ = 0;
};

// The thread's work: a copy whenever the screen changed, until the stream stops.
ThreadedStream::Body body(std::shared_ptr<ScreencopyStream::State> st) {
    return [st](const ThreadedStream::Opened& opened) -> std::optional<CaptureError> {
        Session session(*st);
        if (auto error = session.open()) {
            opened(error);
            return error;
        }
        opened(std::nullopt);
        while (st->sleepUntil(session.nextAskNs())) {
            QString why;
            if (!session.tick(&why))
                return streamError(5, why.isEmpty() ? QStringLiteral("the compositor went away") : why);
        }
        return std::nullopt;
    };
}

class ScreencopyStreams final : public StreamSource {
public:
    explicit ScreencopyStreams(std::shared_ptr<OurWindows> ours) : ours_(std::move(ours)) {}
    QString name() const override { return "wlr-screencopy"; }
    std::unique_ptr<CaptureStream> make(const Screen& screen, QRect pixels, const StreamConfiguration& config,
                                        bool leaveOutOurs) override {
        ScreencopyStreamSetup s;
        s.output = screen.name;
        s.pixels = pixels;
        s.size = QSize(config.width, config.height);
        s.showsCursor = config.showsCursor;
        s.intervalNs = int64_t(std::llround(config.minimumFrameInterval * 1e9));
        s.queueDepth = std::max(1, config.queueDepth);
        if (leaveOutOurs) s.ours = ours_;
        return std::make_unique<ScreencopyStream>(std::move(s));
    }

private:
    std::shared_ptr<OurWindows> ours_;
};

}  // namespace

std::shared_ptr<StreamSource> screencopyStreams(std::shared_ptr<OurWindows> ours) {
    return std::make_shared<ScreencopyStreams>(std::move(ours));
}

ScreencopyStream::ScreencopyStream(ScreencopyStreamSetup setup)
    : ScreencopyStream(std::make_shared<State>(std::move(setup))) {}

ScreencopyStream::ScreencopyStream(std::shared_ptr<State> state)
    : ThreadedStream(state, "wayland", body(state)), state_(std::move(state)) {}

ScreencopyStream::Counts ScreencopyStream::counts() const {
    return {state_->copies.load(), state_->complete.load(), state_->idle.load(), state_->dropped.load()};
}

}  // namespace platform::wayland
