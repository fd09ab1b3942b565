/*
 * Keeps at most one platform watch and passes it the callback.
 */
#include "scroll/hand_watcher.h"

namespace scroll {

void HandWatcher::start(std::function<void()> callback) {
    // The old watch is destroyed before the new one is requested, so they never overlap.
    monitor_.reset();
    monitor_ = platform::wheelInput().watchHands(std::move(callback));
}

}  // namespace scroll
