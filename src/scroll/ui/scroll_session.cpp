#include "scroll/ui/scroll_session.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <algorithm>

#include "capture/capturer.h"
#include "kit/buttons.h"
#include "kit/hud_panel.h"
#include "kit/toast.h"
#include "platform/accent.h"
#include "platform/geometry.h"
#include "platform/pointer_shape.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "platform/symbols.h"
#include "platform/wheel_input.h"
#include "platform/window_input.h"
#include "platform/workspace.h"
#include "scroll/auto_stitcher.h"
#include "scroll/ui/frame_view.h"
#include "scroll/ui/live_preview.h"
#include "scroll/ui/session_bar.h"
#include "scroll/wheel.h"
#include "shortcuts/hot_keys.h"

namespace scroll {

using capture::Capturer;
// What the stitching queue reads and writes; only the queue touches it once
// the session has started capturing.
struct ScrollSession::Work {
    AutoStitcher stitcher{ScrollSession::maxPixels};
};

// capturer_ and learner_ are built from region_, not from the moved-from parameter, so region_ has
// to stay declared before them.
ScrollSession::ScrollSession(capture::Region region)
    : region_(std::move(region)),
      capturer_(Capturer::create(region_)),
      work_(std::make_shared<Work>()),
      queue_(std::make_shared<platform::SerialQueue>(QStringLiteral("stitch"))),
      life_(std::make_shared<int>(0)),
      learner_(region_.scale()) {
    clock_.start();
}

// Also runs after end(): the window pointers are null by then and escHeld_ is false, so Escape is
// not released twice.
ScrollSession::~ScrollSession() {
    timer_.reset();
    if (escHeld_) HotKeys::releaseEsc();
    watcher_.stop();
    glider_.stop();
    delete frameWin_.data();
    delete panel_.data();
    if (live_) live_->close();
    // A frame may still be stitching: let it finish off the main thread.
    platform::runInBackground(platform::QueuePriority::utility, [q = std::move(queue_)] {});
}

FrameView* ScrollSession::frameView() const { return frameWin_; }
QWidget* ScrollSession::panel() const { return panel_; }
QLabel* ScrollSession::hintLabel() const { return panel_ ? panel_->hintLabel() : nullptr; }
QLabel* ScrollSession::heightLabel() const { return panel_ ? panel_->heightLabel() : nullptr; }
QWidget* ScrollSession::autoButton() const { return panel_ ? panel_->autoButton() : nullptr; }
QWidget* ScrollSession::doneButton() const { return panel_ ? panel_->doneButton() : nullptr; }
QWidget* ScrollSession::cancelButton() const { return panel_ ? panel_->cancelButton() : nullptr; }
std::vector<QWidget*> ScrollSession::dirButtons() const { return panel_ ? panel_->dirButtons() : std::vector<QWidget*>{}; }

void ScrollSession::start() {
    if (frameWin_ || ended_) return;
    const QRectF primary = platform::screenService().primaryDesktopRect();
    auto* frame = new FrameView;
    frameWin_ = frame;
    frame->setGeometry(platform::toDesktop(region_.rect.adjusted(-4, -4, 4, 4), primary).toRect());
    // winId() creates the native window; without it windowHandle() would still be null here,
    // before show().
    frame->winId();
    platform::workspace().showOnEveryDesktop(frame->windowHandle());
    frame->show();
    platform::passInputThrough(frame->windowHandle());

    makeBar();

    HotKeys::grabEsc([this, life = life()] {
        if (life.lock()) escape();
    });
    escHeld_ = true;
}

void ScrollSession::makeBar() {
    // Wraps a method for a button. end() deletes the bar later, possibly after the owner has
    // dropped the session, so a press must first check the guard.
    auto weak = [this, life = life()](void (ScrollSession::*f)()) {
        return [this, life, f] {
            if (life.lock()) (this->*f)();
        };
    };
    auto* panel = new SessionBar({weak(&ScrollSession::pickVertical), weak(&ScrollSession::pickHorizontal),
                                  weak(&ScrollSession::toggleAuto), weak(&ScrollSession::cancel), weak(&ScrollSession::finish)});
    panel_ = panel;
    panel->winId();
    platform::workspace().showOnEveryDesktop(panel->windowHandle());
    // Fills and places the bar before it is shown, since its size follows its contents.
    setPhase(phase_);
    panel->show();
}

void ScrollSession::placePanel() {
    if (panel_) panel_->place(region_.rect, region_.screen.visibleFrame);
}

void ScrollSession::setPhase(Phase p) {
    phase_ = p;
    if (!panel_) return;
    if (p == Phase::direction) panel_->showChoosing();
    else showState(length_, false);
    placePanel();
}

void ScrollSession::showState(int64_t height, bool full) {
    SessionBar::State s;
    s.height = height;
    s.full = full;
    if (!full) {
        // One lost frame is not reported; the warning starts at the second in a row. Both warnings
        // are about the user's hand, so they are off while the driver runs.
        s.lost = lostStreak_ > 1 && !driver_;
        s.back = backward_ && !driver_;
    }
    s.running = phase_ == Phase::automatic && driver_ && !full;
    s.waiting = driver_ && !full && driver_->pilot().waiting();
    if (frameWin_) frameWin_->setWarn(SessionBar::warns(s));
    if (panel_ && phase_ != Phase::direction) panel_->showState(s);
}

void ScrollSession::showAxis(std::optional<ScrollAxis> axis) {
    if (panel_ && axis) panel_->showAxis(*axis);
}

// Works once, from the direction phase. force() enters the serial queue before the first frame
// can, so the stitcher has its axis when that frame arrives.
void ScrollSession::choose(ScrollAxis axis) {
    if (phase_ != Phase::direction || ended_) return;
    axis_ = axis;
    queue_->async([work = work_, axis] { work->stitcher.force(axis); });
    showAxis(axis);
    setPhase(Phase::ready);
    update(std::nullopt, 0);
    // finish() refuses while this button is disabled, so Done and the shortcut do nothing until
    // the capturer is prepared.
    if (panel_) panel_->setDoneEnabled(false);
    live_ = std::make_shared<LivePreview>(region_.screen, axis == ScrollAxis::horizontal, std::max(1.0, region_.scale()));

    capturer_->prepare([this, life = life()](std::optional<platform::CaptureError> error) {
        if (!life.lock()) return;
        if (error) {
            end(std::nullopt, true);
            return;
        }
        if (ended_) return;
        if (panel_) panel_->setDoneEnabled(true);
        tick();
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(int(interval * 1000));
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, life] {
            if (life.lock()) tick();
        });
        timer_->start();
    });
}

void ScrollSession::tick() {
    ++beats_;
    if (busy_ || ended_) {
        if (busy_ && !ended_) ++dropped_;
        return;
    }
    busy_ = true;
    std::optional<RestingArea> restArea;
    if (restWanted_) restArea = restingArea();
    capturer_->shot([this, life = life(), restArea](std::optional<QImage> picture) {
        if (!life.lock()) return;
        if (ended_) {
            busy_ = false;
            return;
        }
        if (!picture || picture->isNull()) {
            busy_ = false;
            if (++missed_ > missedToStop - 1) {
                note = QStringLiteral("撮れなくなったので止めました");
                finish();
            }
            return;
        }
        missed_ = 0;
        queue_->async([this, life, work = work_, live = live_, pic = *picture, restArea]() mutable {
            const StepResult r = work->stitcher.add(pic);
            const int64_t length = work->stitcher.length();
            const auto axis = work->stitcher.axis();
            std::optional<QImage> preview;
            if (live) {
                if (r.is(StepResult::Kind::added)) {
                    if (auto strip = work->stitcher.lastStrip()) preview = live->add(work->stitcher.head(), *strip);
                } else if (r.is(StepResult::Kind::first)) {
                    preview = live->reset(pic);
                }
            }
            std::optional<std::vector<QPointF>> candidates;
            if (restArea) {
                restArea->bands = work->stitcher.bands();
                candidates = restingCandidates(pic, *restArea, RestingSearch::tries);
            }
            platform::onMain([this, life, r, length, axis, preview, candidates = std::move(candidates)]() mutable {
                if (life.lock()) stitched(r, length, axis, preview, std::move(candidates));
            });
        });
    });
}

void ScrollSession::stitched(const StepResult& r, int64_t length, std::optional<ScrollAxis> axis, std::optional<QImage> preview,
                             std::optional<std::vector<QPointF>> restCandidates) {
    busy_ = false;
    ++frames_;
    length_ = length;
    if (preview && !ended_ && live_) live_->show(*preview);
    if (axis == ScrollAxis::horizontal) showAxis(axis);
    if (axis) axis_ = axis;
    if (r.is(StepResult::Kind::added)) joined_ = true;
    // Once finishing, the bar says so until the end.
    if (!ended_) update(r, length);
    if (r.is(StepResult::Kind::full)) {
        note = QStringLiteral("長さの上限で止めました");
        finish();
        return;
    }
    if (!driver_ || ended_) return;
    // The page moving otherwise than posted is the user's hand where it
    // cannot be watched; every frame counts, also while the bar holds.
    if (motion_ && motion_->frame(r, !glider_.gliding())) {
        stopAuto();
        return;
    }
    // Posted wheel clicks go to the window under the pointer: off the page,
    // the page stands still and the pilot would take that for its end.
    // Leaving the region is the user's hand; resting on our bar (to press
    // its buttons) only holds.
    switch (pointer()) {
    case Pointer::inside: pointerArrived_ = true; break;
    case Pointer::onBar:
        if (pointerArrived_) return;
        break;  // where the user pressed the auto button, before the pointer is moved
    case Pointer::away:
        if (!pointerArrived_) break;  // the move into the region is not seen yet
        stopAuto();
        Toast::show("ポインタが範囲を出たので自動スクロールを止めました", "hand.raised");
        return;
    }
    if (axis) driver_->pilot().axisDecided(*axis);
    // Clicks are learnt only where the desktop turns distances into clicks.
    const bool clicks = !platform::wheelInput().exactPixels();
    if (clicks) learner_.frame(r);
    // While the pointer looks for its place the driver only counts.
    if (rest(r, std::move(restCandidates))) {
        driver_->record(r);
        return;
    }
    const auto next = driver_->frame(r, now());
    if (!next) return;
    if (clicks) platform::wheelInput().setPixelsPerClick(learner_.decided(clicksOnAxis()));
    if (next->kind == AutoPilot::Next::Kind::scroll) {
        glide(*next);
        return;
    }
    if (driver_->pilot().bounced() && joined_) note = QStringLiteral("ページが戻り続けたので止めました");
    else if (lostStreak_ > 0 && joined_) note = QStringLiteral("継ぎ目を見失ったので止めました");
    if (mouseBefore_) Wheel::moveMouse(*mouseBefore_);
    finish();
}

void ScrollSession::update(const std::optional<StepResult>& r, int64_t height) {
    using K = StepResult::Kind;
    if (r) {
        // A still frame leaves the streak as it is: lost, still, lost counts 2 and warns, while
        // lost, added, lost counts 1.
        if (r->is(K::lost)) ++lostStreak_;
        else if (!r->is(K::still)) lostStreak_ = 0;
        if (r->is(K::added)) backward_ = false;
        if (r->is(K::back) && !driver_) backward_ = true;
    }
    if (phase_ == Phase::direction) return;
    showState(height, r && r->is(K::full));
}

int64_t ScrollSession::clicksOnAxis() const {
    const auto c = platform::wheelInput().clicksPosted();
    return axis_ == ScrollAxis::horizontal ? c.horizontal : c.vertical;
}

ScrollSession::Pointer ScrollSession::pointer() const {
    const std::optional<QPointF> where = platform::wheelInput().pointer();
    // A desktop that does not tell where the pointer is still tells when it is over our bar.
    if (!where) return panel_ && panel_->underMouse() ? Pointer::onBar : Pointer::inside;
    const QPointF at = *where;
    if (region_.rect.contains(at)) return Pointer::inside;
    const QPointF desktop = platform::toDesktop(at, platform::screenService().primaryDesktopRect());
    if (panel_ && QRectF(panel_->frameGeometry()).contains(desktop)) return Pointer::onBar;
    return Pointer::away;
}

void ScrollSession::glide(const AutoPilot::Next& next) {
    decisions_.push_back(next);
    if (motion_) {
        // Each decision lands whole: what a glide still had to post goes out before the next.
        glider_.flush();
        motion_->posted(axis_ == ScrollAxis::horizontal ? next.dx : next.dy);
    }
    glider_.start(next.dx, next.dy, AutoDriver::gap, restAt_.value_or(centre()));
}

RestingArea ScrollSession::restingArea() const {
    RestingArea a;
    a.area = region_.rect;
    a.scale = region_.scale();
    a.axis = axis_.value_or(ScrollAxis::vertical);
    if (panel_) {
        const QRectF primary = platform::screenService().primaryDesktopRect();
        a.avoid.push_back(platform::toGlobal(QRectF(panel_->frameGeometry()), primary));
    }
    return a;
}

bool ScrollSession::rest(const StepResult& r, std::optional<std::vector<QPointF>> candidates) {
    if (!shapesTell_) return false;
    const double t = now();
    if (restSearch_.running()) {
        const auto step = restSearch_.look(platform::pointerShapes().current(), t);
        if (step.moveTo) Wheel::moveMouse(*step.moveTo);
        if (!step.done) return true;
        rested();
        return !autoBegun_;
    }
    if (restWanted_) {
        if (!candidates) return true;  // a frame asked for before the search was
        restWanted_ = false;
        // No lane to try (a region too narrow): the centre, as where the shape does not tell.
        if (candidates->empty()) candidates->push_back(centre());
        Wheel::moveMouse(restSearch_.begin(std::move(*candidates), t));
        return true;
    }
    if (r.is(StepResult::Kind::added)) restMoved_ = true;
    // After a search that found a hand everywhere, the next waits for half a view of new page.
    const double viewPixels = (axis_ == ScrollAxis::horizontal ? region_.rect.width() : region_.rect.height()) * region_.scale();
    if (restFailedAt_ && double(length_ - *restFailedAt_) < viewPixels / 2) return false;
    // The page moved a link under the pointer: look for another place.
    if (restMoved_ && t - restedAt_ >= RestingSearch::settle &&
        platform::pointerShapes().current() == platform::PointerShape::hand) {
        restWanted_ = true;
        return true;
    }
    return false;
}

void ScrollSession::rested() {
    restAt_ = restSearch_.chosen();
    restFailedAt_ = restSearch_.found() ? std::nullopt : std::optional<int64_t>(length_);
    restMoved_ = false;
    restedAt_ = now();
    if (autoBegun_ || !driver_) return;
    autoBegun_ = true;
    const auto next = driver_->begin(now());
    if (next.kind == AutoPilot::Next::Kind::scroll) glide(next);
}

void ScrollSession::toggleAuto() {
    if (driver_) {
        stopAuto();
        return;
    }
    if (ended_ || phase_ == Phase::direction || preparing_) return;
    // The desktop may ask the user first (a portal's dialog): automatic
    // scrolling starts once it has answered, if the session still wants it.
    preparing_ = true;
    Wheel::prepare([this, life = life()](bool granted) {
        if (!life.lock()) return;
        preparing_ = false;
        if (ended_ || phase_ == Phase::direction || driver_) return;
        if (!granted) {
            // No settings page grants it (on X11 posted input needs the
            // server's XTest extension): the toast says what cannot be done.
            Toast::show("このデスクトップでは自動スクロールの入力を送れません", "hand.raised");
            return;
        }
        startAuto();
    });
}

void ScrollSession::startAuto() {
    const double viewLength = axis_ == ScrollAxis::horizontal ? region_.rect.width() : region_.rect.height();
    AutoPilot pilot(viewLength);
    if (axis_) pilot.axisDecided(*axis_);
    driver_.emplace(pilot, region_.scale());

    mouseBefore_ = platform::screenService().pointerLocation();
    pointerArrived_ = false;
    // Where the shape tells, the pointer goes to its resting point with the next frame.
    shapesTell_ = platform::pointerShapes().current() != platform::PointerShape::unknown;
    restWanted_ = shapesTell_;
    restMoved_ = false;
    restAt_.reset();
    restFailedAt_.reset();
    autoBegun_ = !shapesTell_;
    if (!shapesTell_) Wheel::moveMouse(centre());
    if (platform::wheelInput().exactPixels()) {
        motion_.emplace(region_.scale());
    } else {
        learner_.restart(clicksOnAxis());
        platform::wheelInput().setPixelsPerClick(learner_.perClick());
    }

    watcher_.start([this, life = life()] {
        if (!life.lock() || !driver_) return;
        // Our own bar is no sign that the user took over the page.
        if (panel_ && panel_->frameGeometry().contains(QCursor::pos())) return;
        stopAuto();
    });
    setPhase(Phase::automatic);
    if (!autoBegun_) return;
    const auto next = driver_->begin(now());
    if (next.kind == AutoPilot::Next::Kind::scroll) glide(next);
}

void ScrollSession::stopAuto() {
    if (!driver_) return;
    driver_.reset();
    motion_.reset();
    backward_ = false;
    glider_.stop();
    watcher_.stop();
    restSearch_ = {};
    restWanted_ = false;
    setPhase(Phase::ready);
}

void ScrollSession::escape() {
    if (ended_) return;
    if (driver_) stopAuto();
    else cancel();
}

void ScrollSession::finish() {
    if (ended_) return;
    if (phase_ == Phase::direction) {
        ended_ = true;
        end(std::nullopt, false);
        return;
    }
    if (panel_ && !panel_->doneButton()->isEnabled()) return;
    ended_ = true;
    glider_.stop();
    if (!joined_ && !note) note = QStringLiteral("動かなかったので1画面だけ保存しました");
    if (panel_) panel_->showFinishing();
    lastFrame();
}

void ScrollSession::lastFrame() {
    if (delivered_) return;
    // A frame is still in flight: looks again every 50 ms until stitched() or the shot's callback
    // clears busy_.
    if (busy_) {
        QTimer::singleShot(50, [this, life = life()] {
            if (life.lock()) lastFrame();
        });
        return;
    }
    busy_ = true;
    capturer_->shot([this, life = life()](std::optional<QImage> picture) {
        if (!life.lock()) return;
        queue_->async([this, life, work = work_, picture] {
            // The queue is serial, so frames added earlier are in before compose(). A missing last
            // picture or a full stitcher skips the add but still composes what is there.
            if (picture && !picture->isNull() && !work->stitcher.isFull()) work->stitcher.add(*picture);
            std::optional<QImage> composed = work->stitcher.compose();
            platform::onMain([this, life, composed] {
                if (!life.lock()) return;
                busy_ = false;
                end(composed, !composed);
            });
        });
    });
}

void ScrollSession::cancel() {
    if (ended_) return;
    ended_ = true;
    timer_.reset();
    end(std::nullopt, false);
}

void ScrollSession::end(std::optional<QImage> picture, bool failed) {
    if (delivered_) return;
    delivered_ = true;
    ended_ = true;
    if (timer_) {
        timer_->stop();
        timer_.release()->deleteLater();  // may be the caller
    }
    if (escHeld_) HotKeys::releaseEsc();
    escHeld_ = false;
    watcher_.stop();
    driver_.reset();
    motion_.reset();
    glider_.stop();
    if (frameWin_) frameWin_->hide(), frameWin_->deleteLater();
    if (panel_) panel_->hide(), panel_->deleteLater();
    frameWin_ = nullptr;
    panel_ = nullptr;
    if (live_) live_->close();
    live_.reset();
    // The owner may drop the session from inside the callback.
    if (auto f = onFinish) f(std::move(picture), failed);
}

}  // namespace scroll
