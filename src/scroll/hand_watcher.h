#pragma once
// Notices the user's own clicks, keys and wheel turns (not pointer motion,
// not our own posted scrolling), so automatic scrolling stops as soon as the
// user takes over.
#include <functional>
#include <memory>

#include "platform/wheel_input.h"

namespace scroll {

class HandWatcher {
public:
    // The callback runs on the main thread; a new start replaces the watch.
    void start(std::function<void()> callback);
    void stop() { monitor_.reset(); }
    bool watching() const { return monitor_ != nullptr; }

private:
    std::unique_ptr<platform::HandWatch> monitor_;
};

}  // namespace scroll
