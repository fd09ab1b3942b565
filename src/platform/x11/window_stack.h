#pragma once
// The root window's children in stacking order, with what capture and
// window picking need to know of each.
#include <QRect>
#include <QString>
#include <vector>

#include "platform/x11/connection.h"

namespace platform::x11 {

struct StackWindow {
    xcb_window_t id = 0;       // child of the root (a frame when a window manager runs)
    xcb_window_t client = 0;   // the window carrying WM_STATE inside it, or id itself
    QRect rect;                // root pixels, border included
    bool viewable = false;
    bool inputOutput = true;
    bool overrideRedirect = false;
    uint8_t depth = 24;
    qint64 pid = 0;            // _NET_WM_PID of id or client; 0 when unknown
};

// Bottom to top, asked of the server (round trips for every window).
std::vector<StackWindow> windowStack(const Connection& c);

// Fills in `client` and `pid` of a viewable window (atoms WM_STATE and _NET_WM_PID).
void describeClient(const Connection& c, StackWindow& w, xcb_atom_t wmState, xcb_atom_t wmPid);
// Fills `w` (its id set) from the window's attribute and geometry replies,
// then its client's details when it shows; false when a reply is missing.
bool describeFrom(const Connection& c, StackWindow& w, const xcb_get_window_attributes_reply_t* a,
                  const xcb_get_geometry_reply_t* g, xcb_atom_t wmState, xcb_atom_t wmPid);

}  // namespace platform::x11
