#pragma once
// One scroll capture on screen: marks the dragged region with a dashed
// frame, shows a control bar beside it, asks whether the page scrolls down or
// sideways, then captures the region every 0.12 s while the user scrolls, or
// while automatic scrolling does, and joins the frames on a serial queue of
// its own. Done, the scroll-capture command again, the end of automatic
// scrolling, or a capture that can no longer go on take one last frame,
// compose the picture and hand it over through onFinish, once.
//
// Main thread only. Stitching, composing and the preview's pictures run on
// the queue "stitch"; their work holds the stitching state strongly and the
// session weakly, so the owner may drop the session at any time.
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "capture/region.h"
#include "scroll/auto_driver.h"
#include "scroll/click_learner.h"
#include "scroll/glider.h"
#include "scroll/hand_watcher.h"
#include "scroll/resting_point.h"
#include "scroll/motion_check.h"
#include "scroll/scroll_axis.h"
#include "scroll/step_result.h"

class QLabel;
class QTimer;

namespace capture {
class Capturer;
}
namespace platform {
class SerialQueue;
}

namespace scroll {

class FrameView;
class LivePreview;
class SessionBar;

class ScrollSession {
public:
    enum class Phase { direction, ready, automatic };

    static constexpr double interval = 0.12;     // s between captures
    static constexpr int missedToStop = 25;      // captures in a row without a picture
    static constexpr int64_t maxPixels = 160'000'000;

    explicit ScrollSession(capture::Region region);
    ~ScrollSession();
    ScrollSession(const ScrollSession&) = delete;
    ScrollSession& operator=(const ScrollSession&) = delete;

    // (picture, failed): none and false is a cancel, none and true a capture
    // that could not be prepared or composed. Called once.
    std::function<void(std::optional<QImage>, bool)> onFinish;
    // How the capture ended, for the owner to tell the user.
    std::optional<QString> note;

    // Shows the frame and the bar and takes Escape for the session's life.
    void start();
    void pickVertical() { choose(ScrollAxis::vertical); }
    void pickHorizontal() { choose(ScrollAxis::horizontal); }
    void toggleAuto();
    void stopAuto();
    // The done button and the scroll-capture command given again.
    void finish();
    void cancel();
    // Escape: stops automatic scrolling when it runs, else cancels.
    void escape();

    const capture::Region& region() const { return region_; }
    // Takes every frame; prepared when a direction is picked.
    capture::Capturer& capturer() const { return *capturer_; }
    Phase phase() const { return phase_; }
    bool ended() const { return ended_; }
    bool delivered() const { return delivered_; }
    bool joined() const { return joined_; }
    bool autoRunning() const { return driver_.has_value(); }
    int64_t length() const { return length_; }
    // Beats of the capture timer, those skipped because a frame was in
    // flight, and the frames stitched.
    int beats() const { return beats_; }
    int dropped() const { return dropped_; }
    int frames() const { return frames_; }
    double pixelsPerClick() const { return learner_.perClick(); }
    // Where automatic scrolling rests the pointer once it has chosen; none
    // while it looks, or where the desktop does not tell the pointer's shape.
    std::optional<QPointF> restingPoint() const { return restAt_; }
    // Every scroll the pilot asked for since the session began, in order.
    const std::vector<AutoPilot::Next>& decisions() const { return decisions_; }

    // The windows, for tests and screenshots; none before start and after the end.
    FrameView* frameView() const;
    QWidget* panel() const;
    QLabel* hintLabel() const;
    QLabel* heightLabel() const;
    QWidget* autoButton() const;
    QWidget* doneButton() const;
    QWidget* cancelButton() const;
    std::vector<QWidget*> dirButtons() const;
    LivePreview* live() const { return live_.get(); }

private:
    struct Work;

    void makeBar();
    void placePanel();
    void setPhase(Phase p);
    void showState(int64_t height, bool full);
    void choose(ScrollAxis axis);
    void tick();
    void stitched(const StepResult& r, int64_t length, std::optional<ScrollAxis> axis, std::optional<QImage> preview,
                  std::optional<std::vector<QPointF>> restCandidates);
    void update(const std::optional<StepResult>& r, int64_t height);
    void lastFrame();
    void end(std::optional<QImage> picture, bool failed);
    void showAxis(std::optional<ScrollAxis> axis);
    void glide(const AutoPilot::Next& next);
    // The resting point: looked for with the next frame's view, tried
    // point by point, looked for again when the page moved a hand under it.
    // True while the driver must not decide.
    bool rest(const StepResult& r, std::optional<std::vector<QPointF>> candidates);
    void rested();
    RestingArea restingArea() const;
    void startAuto();
    enum class Pointer { inside, onBar, away };
    Pointer pointer() const;
    int64_t clicksOnAxis() const;
    double now() const { return clock_.nsecsElapsed() / 1e9; }
    QPointF centre() const { return region_.rect.center(); }
    // A guard the callbacks hold weakly: gone with the session.
    std::weak_ptr<void> life() const { return life_; }

    capture::Region region_;
    std::shared_ptr<capture::Capturer> capturer_;
    std::shared_ptr<Work> work_;
    std::shared_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<LivePreview> live_;
    std::shared_ptr<void> life_;

    QPointer<FrameView> frameWin_;
    QPointer<SessionBar> panel_;

    std::unique_ptr<QTimer> timer_;
    QElapsedTimer clock_;
    bool busy_ = false;
    int lostStreak_ = 0;
    bool backward_ = false;
    std::optional<AutoDriver> driver_;
    HandWatcher watcher_;
    Glider glider_;
    ClickLearner learner_;
    // Where no hand can be watched and scrolling lands in exact pixels.
    std::optional<MotionCheck> motion_;
    std::vector<AutoPilot::Next> decisions_;
    Phase phase_ = Phase::direction;
    bool ended_ = false;
    bool joined_ = false;
    int missed_ = 0;
    std::optional<QPointF> mouseBefore_;
    // The pointer has reached the region since automatic scrolling started.
    bool pointerArrived_ = false;
    bool shapesTell_ = false;  // the desktop tells a hand from other pointers
    bool restWanted_ = false;  // candidates come with the next frame
    bool restMoved_ = false;   // the page moved since the pointer came to rest
    bool autoBegun_ = false;   // the driver's first scroll has gone out
    double restedAt_ = 0;
    // The length when a search found a hand everywhere: the next waits for new page.
    std::optional<int64_t> restFailedAt_;
    RestingSearch restSearch_;
    std::optional<QPointF> restAt_;
    bool delivered_ = false;
    bool escHeld_ = false;
    bool preparing_ = false;  // the desktop is asking the user for posted input
    std::optional<ScrollAxis> axis_;
    int64_t length_ = 0;
    int beats_ = 0, dropped_ = 0, frames_ = 0;
};

}  // namespace scroll
