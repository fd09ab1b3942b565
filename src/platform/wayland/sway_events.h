#pragma once
// sway's binding events on an IPC connection of our own, read on the main
// thread: `onBinding` gets the command of every binding the user's keys run.
#include <QString>
#include <functional>
#include <memory>

namespace platform::wayland {

class SwayBindingEvents {
public:
    explicit SwayBindingEvents(std::function<void(const QString& command)> onBinding);
    ~SwayBindingEvents();
    // Subscribed: sway answers on $SWAYSOCK and took the subscription.
    bool ok() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace platform::wayland
