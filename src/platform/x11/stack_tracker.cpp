/*
 * Mirrors the root's child list in memory: the constructor subscribes and takes one snapshot,
 * apply edits the list event by event, and stack returns a copy. What the events leave open about
 * a window is only queued in undescribed_ and asked for in stack, so drain sends no request. The
 * mutex guards the list and that queue; the private helpers count on their caller to hold it.
 * While listening_ is false, stack takes a fresh snapshot on each call and drain does nothing.
 */
#include "platform/x11/stack_tracker.h"

#include <algorithm>

namespace platform::x11 {

StackTracker::StackTracker(const Connection& c) : c_(c) {
    if (!c_.ok()) return;
    // Listening first, then asking: whatever changes in between arrives as a
    // notification that applies to the answer again without harm.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    Reply<xcb_generic_error_t> err(
        xcb_request_check(c_.get(), xcb_change_window_attributes_checked(c_.get(), c_.root(), XCB_CW_EVENT_MASK, &mask)));
    if (err) return;
    wmState_ = c_.atom("WM_STATE");
    wmPid_ = c_.atom("_NET_WM_PID");
    windows_ = windowStack(c_);
    listening_ = true;
}

// The pointer leads into windows_ and holds only until the next insertion or removal, including
// one made by place.
StackWindow* StackTracker::find(xcb_window_t id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const StackWindow& w) { return w.id == id; });
    return it == windows_.end() ? nullptr : &*it;
}

// Moves `id` directly above `above` (0: to the bottom), or to the top.
void StackTracker::place(xcb_window_t id, xcb_window_t above, bool top) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const StackWindow& w) { return w.id == id; });
    if (it == windows_.end()) return;
    // Copied before the erase, which invalidates the iterator. The sibling is looked up
    // afterwards, because the erase shifts positions.
    const StackWindow w = *it;
    windows_.erase(it);
    if (top) {
        windows_.push_back(w);
        return;
    }
    auto at = std::find_if(windows_.begin(), windows_.end(), [above](const StackWindow& x) { return x.id == above; });
    // With A, B, C from bottom to top, placing A above B leaves B, C after the erase and gives B,
    // A, C. A sibling that is not in the list counts as 0, so the window goes to the bottom.
    windows_.insert(above && at != windows_.end() ? at + 1 : windows_.begin(), w);
}

void StackTracker::describe(StackWindow& w) {
    // A window destroyed in the meantime gives null replies, which are passed on as they are.
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_.get(), xcb_get_window_attributes(c_.get(), w.id), nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_.get(), xcb_get_geometry(c_.get(), w.id), nullptr));
    describeFrom(c_, w, a.get(), g.get(), wmState_, wmPid_);
}

void StackTracker::apply(const xcb_generic_event_t* e) {
    auto mark = [this](xcb_window_t id) {
        if (std::find(undescribed_.begin(), undescribed_.end(), id) == undescribed_.end()) undescribed_.push_back(id);
    };
    // The top bit only marks events that a client sent with SendEvent; masking it off lets them
    // match the same cases.
    switch (e->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_create_notify_event_t*>(e);
        // A window created between the subscription and the snapshot turns up in both, so one
        // already listed is not added again.
        if (n->parent != c_.root() || find(n->window)) return;
        StackWindow w;
        w.id = n->window;
        // x and y name the outer corner of the border, so only the size grows: width 100 with
        // border 2 gives 104.
        w.rect = QRect(n->x, n->y, n->width + 2 * n->border_width, n->height + 2 * n->border_width);
        w.overrideRedirect = n->override_redirect;
        windows_.push_back(w);  // a new window starts on top of its siblings
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        std::erase_if(windows_, [&](const StackWindow& w) { return w.id == n->window; });
        return;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        if (n->parent != c_.root()) {
            std::erase_if(windows_, [&](const StackWindow& w) { return w.id == n->window; });
        } else if (!find(n->window)) {
            StackWindow w;
            w.id = n->window;
            // A reparented window lands on top of its new siblings. The event tells neither its
            // size nor whether it is mapped, so it is marked for a description.
            windows_.push_back(w);
            mark(n->window);
        }
        return;
    }
    case XCB_MAP_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_map_notify_event_t*>(e);
        if (StackWindow* w = find(n->window)) {
            // Set at once, so that the list is right about visibility even before the window is
            // described.
            w->viewable = true;
            mark(n->window);
        }
        return;
    }
    case XCB_UNMAP_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
        if (StackWindow* w = find(n->window)) w->viewable = false;
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (n->window == c_.root()) return;
        if (StackWindow* w = find(n->window)) {
            w->rect = QRect(n->x, n->y, n->width + 2 * n->border_width, n->height + 2 * n->border_width);
            w->overrideRedirect = n->override_redirect;
            // Comes last because place takes the entry out and puts it back, after which w must
            // not be used.
            place(n->window, n->above_sibling, false);
        }
        return;
    }
    case XCB_GRAVITY_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_gravity_notify_event_t*>(e);
        // The server moved the window because its parent was resized; its size stays the same.
        if (StackWindow* w = find(n->window)) w->rect.moveTopLeft(QPoint(n->x, n->y));
        return;
    }
    case XCB_CIRCULATE_NOTIFY: {
        auto* n = reinterpret_cast<const xcb_circulate_notify_event_t*>(e);
        place(n->window, 0, n->place == XCB_PLACE_ON_TOP);
        return;
    }
    default:
        return;  // errors of requests nobody checked, and events we did not ask for
    }
}

void StackTracker::drainLocked() {
    // Polling does not block, and each event it returns is ours to free.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_.get())) {
        apply(e);
        std::free(e);
    }
}

void StackTracker::drain() {
    std::lock_guard lock(m_);
    if (listening_) drainLocked();
}

std::vector<StackWindow> StackTracker::stack() {
    std::lock_guard lock(m_);
    if (!listening_) return windowStack(c_);
    drainLocked();
    // A managed window's client carries WM_STATE only once the window
    // manager has framed it: such frames are asked again until it does.
    std::vector<xcb_window_t> again;
    for (xcb_window_t id : undescribed_) {
        StackWindow* w = find(id);
        // Destroyed windows and those moved under another parent stay queued until here, where
        // they drop out.
        if (!w) continue;
        describe(*w);
        // A client equal to the window itself means that none has been found inside it. Unmapped,
        // input-only and override-redirect windows are not asked again; a later map event queues
        // them anew.
        if (w->viewable && w->inputOutput && !w->overrideRedirect && w->client == w->id) again.push_back(id);
    }
    undescribed_ = std::move(again);
    return windows_;
}

}  // namespace platform::x11
