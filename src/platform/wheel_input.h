#pragma once
// Posted scrolling and the user's own hands: the wheel events automatic
// scrolling sends, the pointer it moves, whether posting is allowed at all,
// and a watch on the user's clicks, keys and wheel turns that leaves our own
// posted input out. Points and global coordinates (y up) throughout.
#include <QPointF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Turns scroll distances in pixels into whole wheel clicks. The desktop's
// wheel is made of clicks and every application turns a click into its own
// distance, so the figure is learnt (see scroll/click_learner.h); the
// remainder carries over to the next amount so no distance is lost.
class ClickCounter {
public:
    explicit ClickCounter(double pixelsPerClick = defaultPixelsPerClick) { setPixelsPerClick(pixelsPerClick); }
    // A browser's click. Applications whose click is shorter (a toolkit
    // list scrolls three lines) then move less than asked at first, never
    // past the seam, until the figure is learnt.
    static constexpr double defaultPixelsPerClick = 120;

    void setPixelsPerClick(double figure);
    double pixelsPerClick() const { return perClick_; }
    // The clicks to send now for `pixels` more; signed as the pixels are.
    int add(double pixels);
    // Every click sent so far, signed.
    int64_t total() const { return total_; }

private:
    double perClick_ = defaultPixelsPerClick;
    double carry_ = 0;
    int64_t total_ = 0;
};

// While it lives, the callback runs on the main thread for every button
// press, key press or wheel click of the user (not for pointer motion, not
// for a modifier key alone or Escape, and not for what this process posts).
class HandWatch {
public:
    virtual ~HandWatch() = default;
};

struct WheelClicks {
    int64_t horizontal = 0;
    int64_t vertical = 0;
};

class WheelInput {
public:
    virtual ~WheelInput() = default;
    // Posted input reaches applications; `ask` may prompt the user.
    virtual bool trusted(bool ask) = 0;
    // Makes posting possible where the desktop first asks the user in a
    // dialog of its own; `done` runs once on the main thread with whether
    // posting is possible. Desktops that ask nothing answer at once.
    virtual void prepare(std::function<void(bool)> done) { done(trusted(true)); }
    // Scrolls by (dx, dy) pixels the window at `at`: negative dy towards the
    // end of a page (down), negative dx towards its right. `continuous` marks
    // a stream of small amounts (a glide) rather than one turn of a wheel.
    // Nothing is posted (or counted) while the pointer is off that window,
    // where the desktop can tell.
    virtual void post(double dx, double dy, QPointF at, bool continuous) = 0;
    virtual void moveMouse(QPointF to) = 0;
    // Whether posted distances reach the application as exact pixels (a
    // smooth-scrolling pointer). Where they become whole clicks instead, the
    // distance of a click is learnt (scroll/click_learner.h).
    virtual bool exactPixels() const { return false; }
    // Where the pointer is, where the desktop tells it; none where it cannot
    // (a Wayland client learns of the pointer only over its own windows).
    virtual std::optional<QPointF> pointer() const;
    // The distance one click is taken to scroll, both axes.
    virtual void setPixelsPerClick(double figure) = 0;
    virtual double pixelsPerClick() const = 0;
    // Every click posted so far, signed as the pixels were.
    virtual WheelClicks clicksPosted() const = 0;
    // None when the desktop cannot tell the user's input apart, or lets no
    // client watch it (Wayland).
    virtual std::unique_ptr<HandWatch> watchHands(std::function<void()> onHand) = 0;
};

WheelInput& wheelInput();
std::shared_ptr<WheelInput> sharedWheelInput();
void setWheelInput(std::shared_ptr<WheelInput> service);

}  // namespace platform
