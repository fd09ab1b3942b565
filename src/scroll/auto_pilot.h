#pragma once
// The decisions of automatic scrolling: from the latest step result, how far
// to scroll next and which way, or that the capture is finished. It does not
// know which way the page moves for a wheel direction, so it guesses, turns
// around when nothing moves or it moves backwards, and holds its direction
// once something was joined.
#include <array>
#include <optional>

#include "scroll/scroll_axis.h"
#include "scroll/step_result.h"

namespace scroll {

class AutoPilot {
public:
    struct Next {
        enum class Kind { scroll, finish };
        Kind kind = Kind::finish;
        int dx = 0;
        int dy = 0;

        static Next scroll(int dx, int dy) { return {Kind::scroll, dx, dy}; }
        static Next finish() { return {}; }
        friend bool operator==(const Next& a, const Next& b) {
            return a.kind == b.kind && (a.kind == Kind::finish || (a.dx == b.dx && a.dy == b.dy));
        }
    };
    struct Dir {
        int dx, dy;
    };
    // 0 and 1, 2 and 3 are opposite (i XOR 1); 0–1 vertical, 2–3 horizontal.
    static constexpr std::array<Dir, 4> dirs{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    static constexpr int stillToTurn = 3;
    static constexpr int stillToEnd = 9;

    // `viewLength`: the visible page along the scroll axis, in points.
    explicit AutoPilot(double viewLength);

    Next begin();
    void axisDecided(ScrollAxis axis);
    Next next(const StepResult& after);
    void markJoined() { locked_ = true; }
    Next turn(bool byStill);
    Next moved(bool back);

    // Joined, and the page stopped at least twice since: it may be loading.
    bool waiting() const { return locked_ && still_ > 1; }
    bool bounced() const { return bounced_; }
    bool locked() const { return locked_; }
    int dirIndex() const { return dirIndex_; }
    int base() const { return base_; }
    int step() const { return step_; }
    std::optional<std::array<int, 2>> allowed() const { return allowed_; }

private:
    Next goOn() const;

    int dirIndex_ = 0;
    bool locked_ = false;
    std::optional<std::array<int, 2>> allowed_;
    int base_;
    int step_;
    int still_ = 0;
    int lost_ = 0;
    int stall_ = 0;
    int grace_ = 0;
    int lostRun_ = 0;
    int turns_ = 0;
    bool firstTurnByStill_ = false;
    bool bounced_ = false;
};

}  // namespace scroll
