#pragma once
// The root window's children in stacking order, kept up to date from the
// server's structure notifications (create, destroy, map, unmap, configure,
// reparent, circulate) instead of asked for on every shot. A still grab then
// costs one request when none of the excluded windows lies over it.
#include <mutex>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/window_stack.h"

namespace platform::x11 {

class StackTracker {
public:
    // Listens on `c`, which must outlive the tracker; nothing else may take
    // the events of `c`.
    explicit StackTracker(const Connection& c);

    // Bottom to top, as of the last reply `c` received: taken after a grab's
    // reply, it holds every change the server made before the grab. Windows
    // mapped since the last call are described then (a few round trips
    // each); otherwise no request is made. Thread-safe.
    std::vector<StackWindow> stack();
    // Takes in the notifications that have arrived, so that they do not pile
    // up in the server while no shot is taken; the connection's descriptor
    // turning readable is the moment. Thread-safe.
    void drain();

private:
    void drainLocked();
    void apply(const xcb_generic_event_t* e);
    void describe(StackWindow& w);
    StackWindow* find(xcb_window_t id);
    void place(xcb_window_t id, xcb_window_t above, bool top);

    const Connection& c_;
    std::mutex m_;
    std::vector<StackWindow> windows_;
    std::vector<xcb_window_t> undescribed_;  // viewable, client or geometry not known yet
    xcb_atom_t wmState_ = 0, wmPid_ = 0;
    bool listening_ = false;
};

}  // namespace platform::x11
