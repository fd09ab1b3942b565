#pragma once
// The wheel of automatic scrolling: posts scroll amounts, moves the pointer
// and checks that posting is allowed, through the platform's wheel input.
#include <QPointF>
#include <functional>

namespace scroll {

struct Wheel {
    // The largest amount one event carries on one axis.
    static constexpr int chunk = 60;

    static bool trusted(bool ask);
    // Asks for posting where the desktop wants consent first; `done` on the main thread.
    static void prepare(std::function<void(bool)> done);
    // (dx, dy) pixels at `at` (global points, y up), in events of at most
    // `chunk` per axis. Negative dy scrolls towards the end of a page.
    static void post(int dx, int dy, QPointF at, bool continuous);
    static void moveMouse(QPointF to);
};

}  // namespace scroll
