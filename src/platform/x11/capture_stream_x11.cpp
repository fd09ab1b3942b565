#include "platform/x11/capture_stream_x11.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <QPainter>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/queues.h"
#include "platform/x11/cursor_x11.h"
#include "platform/x11/grabber.h"

namespace platform::x11 {
namespace {

CaptureError displayGone() { return {"x11", 5, "the X display went away"}; }

}  // namespace

struct X11CaptureStream::State : StreamShared {
    explicit State(StreamSource s) : StreamShared(s.queueDepth), source(std::move(s)) {}
    const StreamSource source;
    std::atomic<int64_t> grabs{0};
};

namespace {

// The X resources of one running stream, used only by its thread.
class Session {
public:
    explicit Session(const StreamSource& s) : s_(s), grabber_(conn_, size_t(std::max(1, s.queueDepth)) + 2) {}
    ~Session() {
        if (!conn_.ok()) return;
        if (damage_) xcb_damage_destroy(conn_.get(), damage_);
        if (repair_) xcb_xfixes_destroy_region(conn_.get(), repair_);
        xcb_flush(conn_.get());
    }

    std::optional<CaptureError> open() {
        if (!conn_.ok()) return CaptureError{"x11", 1, "no X display"};
        xcb_connection_t* c = conn_.get();
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
        // -1 stands for an absent extension: readEvents masks types to 0..127, so it matches no
        // event.
        shapeEvent_ = shape && shape->present ? shape->first_event + XCB_SHAPE_NOTIFY : -1;
        const bool fixes = initCursorImages(conn_);
        cursorOk_ = fixes && s_.showsCursor;
        const xcb_query_extension_reply_t* dmg = xcb_get_extension_data(c, &xcb_damage_id);
        // The damaged area is collected in an XFixes region, hence the need for `fixes`. If a
        // condition fails, trust_ stays false and tick grabs and compares instead.
        if (fixes && dmg && dmg->present && s_.useDamage) {
            Reply<xcb_damage_query_version_reply_t> v(
                xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
            if (v) {
                damageEvent_ = dmg->first_event + XCB_DAMAGE_NOTIFY;
                damage_ = xcb_generate_id(c);
                // NON_EMPTY sends one event when damage goes from empty to not empty, then stays
                // silent until screenDamaged subtracts it.
                xcb_damage_create(c, damage_, conn_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                repair_ = xcb_generate_id(c);
                xcb_xfixes_create_region(c, repair_, 0, nullptr);
                // A new damage object holds the whole screen; the first grab covers that.
                xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
                trust_ = true;
            }
        }
        if (!s_.leftOut.empty()) {
            // Our own windows are rebuilt from the others' pixmaps; the
            // stack is read again only when a top-level window changes.
            xcb_composite_redirect_subwindows(c, conn_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, conn_.root(), XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) return displayGone();
        return std::nullopt;
    }

    // One frame time. False when the display is gone.
    bool tick(X11CaptureStream::State& st, int64_t now) {
        readEvents();
        if (xcb_connection_has_error(conn_.get())) return false;
        // Changes wait where they are until the consumer has room again.
        if (st.full()) {
            ++st.dropped;
            return true;
        }
        // Without XDamage, or once it has missed a change, every frame time grabs.
        const bool damaged = first_ || !trust_ || screenDamaged();
        // Now and then a still screen is looked at all the same, in case the
        // server's damage does not cover what a compositor draws.
        const bool check = !damaged && now - checkedAt_ >= s_.checkIntervalNs;
        // Asked even when a grab is already due, because it also refreshes cursor_, which
        // drawPointer uses below.
        const bool pointer = cursorOk_ && pointerMoved();
        if (!damaged && !check && !pointer) return pause(st, now);
        QImage frame;
        if (damaged || check) {
            auto raw = grab();
            ++st.grabs;
            // A failed grab on a live connection ends this frame time without a sample; only a
            // broken connection ends the stream.
            if (!raw) return !xcb_connection_has_error(conn_.get());
            frame = fitted(std::move(*raw));
            if (!check) checkedAt_ = now;
        } else {
            // Only the pointer moved: the last frame without its pointer.
            frame = last_.copy();
            if (!patch_.isNull()) {
                QPainter p(&frame);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(patchAt_, patch_);
            }
        }
        if (cursorOk_) drawPointer(frame);
        // Both frames carry the pointer, so comparing them tells about the screen only while the
        // pointer kept still. A check that then finds a difference means XDamage missed a change:
        // trust_ goes false for the rest of the session, and every later tick that has room grabs.
        if (check || !trust_) {
            checkedAt_ = now;
            if (!first_ && !pointer && same(frame, last_)) return pause(st, now);
            if (check && !pointer) trust_ = false;
        }
        first_ = false;
        last_ = frame;
        lastComplete_ = true;
        st.deliver({std::move(frame), now, FrameStatus::complete});
        return true;
    }

private:
    // One idle sample when the picture stops changing.
    bool pause(X11CaptureStream::State& st, int64_t now) {
        if (lastComplete_) st.deliver({QImage(), now, FrameStatus::idle});
        lastComplete_ = false;
        return true;
    }

    void readEvents() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_.get())) {
            // The top bit only marks events sent by another client. Errors arrive as type 0, match
            // nothing and are dropped here.
            const int type = e->response_type & 0x7f;
            if (type == damageEvent_) damaged_ = true;
            else if (type == shapeEvent_) stackDirty_ = true;
            else if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
                     type == XCB_DESTROY_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_CIRCULATE_NOTIFY)
                stackDirty_ = true;
            std::free(e);
        }
    }

    // Takes what was damaged since the last look; true when it touches the rectangle.
    bool screenDamaged() {
        if (!damaged_) return false;
        damaged_ = false;
        xcb_connection_t* c = conn_.get();
        // Moves the pending damage into repair_ and empties it, which also arms the next event.
        xcb_damage_subtract(c, damage_, XCB_NONE, repair_);
        Reply<xcb_xfixes_fetch_region_reply_t> r(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, repair_), nullptr));
        if (!r) return true;
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(r.get());
        const int n = xcb_xfixes_fetch_region_rectangles_length(r.get());
        for (int i = 0; i < n; ++i)
            if (QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersects(s_.pixels)) return true;
        return false;
    }

    bool pointerMoved() {
        auto shot = cursorShot(conn_, cursor_);
        if (!shot) return false;
        const auto drawn = [this](const std::optional<CursorShot>& c) {
            return c && !c->image.isNull() && c->rect().intersects(s_.pixels) ? c->rect() : QRect();
        };
        // A pointer outside the rectangle becomes the null QRect, so moves out there compare
        // equal, while entering or leaving counts as a change.
        const QRect before = drawn(cursor_), now = drawn(shot);
        // The serial catches a new pointer image in the same place. It is compared only when
        // `before` equals a non-null `now`, so cursor_ surely holds a shot.
        const bool changed = before != now || (!now.isNull() && shot->serial != cursor_->serial);
        cursor_ = std::move(shot);
        return changed;
    }

    std::optional<QImage> grab() {
        auto img = grabber_.grab(conn_.root(), s_.pixels, 24);
        if (!img || s_.leftOut.empty()) return img;
        if (stackDirty_) {
            stack_ = windowStack(conn_);
            stackDirty_ = false;
            // Shape changes are not among the root's substructure events, so they are asked for on
            // the matched windows themselves; each one makes the next grab read the stack again.
            if (shapeEvent_ >= 0)
                for (const StackWindow& w : stack_)
                    if (s_.leftOut.leaves(w)) xcb_shape_select_input(conn_.get(), w.id, 1);
            covered_ = coveredBy(conn_, stack_, s_.leftOut, s_.pixels);
        }
        paintUnder(conn_, grabber_, stack_, s_.leftOut, covered_, *img, s_.pixels.topLeft());
        return img;
    }

    QImage fitted(QImage raw) const {
        if (raw.size() == s_.size) return raw;
        return raw.scaled(s_.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    static bool same(const QImage& a, const QImage& b) {
        if (a.size() != b.size() || a.format() != b.format()) return false;
        // Counts four bytes a pixel, so frames must be 32-bit: a row 1920 wide compares 7680
        // bytes, without any padding after it.
        const size_t row = size_t(a.width()) * 4;
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0) return false;
        return true;
    }

    // Draws the pointer, keeping what it hides for a frame where only the pointer moves.
    void drawPointer(QImage& frame) {
        // Cleared first, so a frame without a pointer leaves no old patch for a pointer-only frame
        // to restore.
        patch_ = QImage();
        if (!cursor_ || cursor_->image.isNull()) return;
        const double fx = double(s_.size.width()) / s_.pixels.width();
        const double fy = double(s_.size.height()) / s_.pixels.height();
        // From root to frame coordinates: with s_.pixels 1000 wide from x 40 and s_.size 500 wide,
        // fx is 0.5 and a pointer 24 wide at x 100 lands at x 30, 12 wide.
        const QRect r = cursor_->rect().translated(-s_.pixels.topLeft());
        const QRectF target(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy);
        const QRect touched = target.toAlignedRect().intersected(frame.rect());
        if (touched.isEmpty()) return;
        patch_ = frame.copy(touched);
        patchAt_ = touched.topLeft();
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform, fx != 1 || fy != 1);
        p.drawImage(target, cursor_->image);
    }

    const StreamSource& s_;
    Connection conn_;
    Grabber grabber_;
    uint32_t damage_ = 0;
    uint32_t repair_ = 0;
    int damageEvent_ = -1;
    int shapeEvent_ = -1;
    bool cursorOk_ = false;
    bool first_ = true;
    bool damaged_ = false;
    bool lastComplete_ = false;
    bool stackDirty_ = true;
    std::vector<StackWindow> stack_;
    QRegion covered_;
    std::optional<CursorShot> cursor_;
    bool trust_ = false;      // XDamage runs and has not missed a change yet
    int64_t checkedAt_ = 0;
    QImage last_;      // the last frame delivered
    QImage patch_;     // what the pointer covers in last_
    QPoint patchAt_;
};

// The thread's work: a grab each frame time until the stream stops.
ThreadedStream::Body body(std::shared_ptr<X11CaptureStream::State> st) {
    return [st](const ThreadedStream::Opened& opened) -> std::optional<CaptureError> {
        Session session(st->source);
        if (auto error = session.open()) {
            opened(error);
            return error;
        }
        opened(std::nullopt);
        const auto interval = std::max<int64_t>(st->source.intervalNs, 1'000'000);
        int64_t next = monotonicNs();
        while (st->sleepUntil(next)) {
            const int64_t now = monotonicNs();
            if (!session.tick(*st, now)) return displayGone();
            // A late frame does not make the next ones come in a burst.
            next += interval;
            const int64_t after = monotonicNs();
            if (next <= after) next += ((after - next) / interval + 1) * interval;
        }
        return std::nullopt;
    };
}

}  // namespace

X11CaptureStream::X11CaptureStream(StreamSource source) : X11CaptureStream(std::make_shared<State>(std::move(source))) {}

X11CaptureStream::X11CaptureStream(std::shared_ptr<State> state)
    : ThreadedStream(state, "x11", body(state)), state_(std::move(state)) {}

X11CaptureStream::Counts X11CaptureStream::counts() const {
    return {state_->grabs.load(), state_->complete.load(), state_->idle.load(), state_->dropped.load()};
}

const StreamSource& X11CaptureStream::source() const { return state_->source; }

}  // namespace platform::x11
