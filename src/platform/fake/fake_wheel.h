#pragma once
// Posted scrolling recorded in memory, and a hand watch the test triggers.
#include <QPointF>
#include <vector>

#include "platform/wheel_input.h"

namespace platform::fake {

class FakeWheel final : public WheelInput {
public:
    struct Post {
        double dx, dy;
        QPointF at;
        bool continuous;
    };
    bool allowed = true;
    // A desktop that takes exact pixels (onPixels then runs for every post).
    bool exact = false;
    // False: the desktop does not tell where the pointer is (Wayland).
    bool tellsPointer = true;
    // False: no client may watch the user's input (Wayland).
    bool watchable = true;
    // The desktop asks the user first (a portal's dialog): prepare waits in
    // `asking` until the test answers.
    bool asks = false;
    std::vector<std::function<void(bool)>> asking;
    int asked = 0;
    std::vector<Post> posts;
    std::vector<QPointF> moves;
    // Runs for every post with the whole clicks it came to (tests simulate pages).
    std::function<void(int clicksX, int clicksY)> onClicks;
    std::function<void(double dx, double dy)> onPixels;

    bool trusted(bool ask) override { asked += ask; return allowed; }
    void prepare(std::function<void(bool)> done) override;
    void post(double dx, double dy, QPointF at, bool continuous) override;
    void moveMouse(QPointF to) override { moves.push_back(to); }
    bool exactPixels() const override { return exact; }
    std::optional<QPointF> pointer() const override;
    void setPixelsPerClick(double figure) override;
    double pixelsPerClick() const override { return y_.pixelsPerClick(); }
    WheelClicks clicksPosted() const override { return {x_.total(), y_.total()}; }
    std::unique_ptr<HandWatch> watchHands(std::function<void()> onHand) override;

    // The user's click, key or wheel turn, seen by every running watch.
    void hand();
    int watching() const;

private:
    ClickCounter x_, y_;
    std::shared_ptr<std::vector<std::function<void()>*>> watches_ = std::make_shared<std::vector<std::function<void()>*>>();
};

}  // namespace platform::fake
