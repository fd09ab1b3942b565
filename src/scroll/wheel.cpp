/*
 * Forwards each call to the platform's wheel input, splitting large scroll amounts into several
 * events.
 */
#include "scroll/wheel.h"

#include <algorithm>

#include "platform/wheel_input.h"

namespace scroll {

bool Wheel::trusted(bool ask) { return platform::wheelInput().trusted(ask); }

void Wheel::prepare(std::function<void(bool)> done) { platform::wheelInput().prepare(std::move(done)); }

void Wheel::post(int dx, int dy, QPointF at, bool continuous) {
    auto& input = platform::wheelInput();
    while (dx || dy) {
        // Each axis is clamped on its own and keeps its sign: dy -150 goes out as -60, -60, -30.
        const int x = std::clamp(dx, -chunk, chunk), y = std::clamp(dy, -chunk, chunk);
        input.post(x, y, at, continuous);
        dx -= x;
        dy -= y;
    }
}

void Wheel::moveMouse(QPointF to) { platform::wheelInput().moveMouse(to); }

}  // namespace scroll
