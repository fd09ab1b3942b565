/*
 * Reads the root's children and describes each by geometry, state, client and pid. windowStack
 * sends its attribute and geometry requests in one batch, then passes each pair of replies to
 * describeFrom, which calls describeClient for windows that show. Windows that vanish meanwhile
 * are dropped, and the server's bottom-to-top order is kept.
 */
#include "platform/x11/window_stack.h"

namespace platform::x11 {
namespace {

// Depth-first search for WM_STATE, whose property type is the same atom as its name. Returns 0
// when none is found within the depth. Children are listed bottom to top, so counting down tries
// the topmost first.
xcb_window_t findClient(const Connection& c, xcb_window_t w, xcb_atom_t wmState, int depth) {
    if (c.cardinal(w, wmState, wmState)) return w;
    if (depth == 0) return 0;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), w), nullptr));
    if (!tree) return 0;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (xcb_window_t found = findClient(c, kids[i], wmState, depth - 1)) return found;
    return 0;
}

}  // namespace

bool describeFrom(const Connection& c, StackWindow& w, const xcb_get_window_attributes_reply_t* a,
                  const xcb_get_geometry_reply_t* g, xcb_atom_t wmState, xcb_atom_t wmPid) {
    if (!a || !g) return false;
    // X and y already mark the border's outer corner, so only the size grows: 200 wide with a
    // border of 2 gives 204.
    w.rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    w.inputOutput = a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    w.overrideRedirect = a->override_redirect;
    w.depth = g->depth;
    // The client search costs further round trips, so hidden and input-only windows skip it and
    // keep the client and pid they came with.
    if (w.viewable && w.inputOutput) describeClient(c, w, wmState, wmPid);
    return true;
}

std::vector<StackWindow> windowStack(const Connection& c) {
    std::vector<StackWindow> out;
    if (!c.ok()) return out;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attrs(n);
    std::vector<xcb_get_geometry_cookie_t> geoms(n);
    // All requests go out before the first reply is read; waiting for each in turn would cost two
    // round trips per window.
    for (int i = 0; i < n; ++i) {
        attrs[i] = xcb_get_window_attributes(c.get(), kids[i]);
        geoms[i] = xcb_get_geometry(c.get(), kids[i]);
    }
    const xcb_atom_t wmState = c.atom("WM_STATE");
    const xcb_atom_t wmPid = c.atom("_NET_WM_PID");
    for (int i = 0; i < n; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c.get(), attrs[i], nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c.get(), geoms[i], nullptr));
        StackWindow w;
        w.id = kids[i];
        if (describeFrom(c, w, a.get(), g.get(), wmState, wmPid)) out.push_back(w);
    }
    return out;
}

void describeClient(const Connection& c, StackWindow& w, xcb_atom_t wmState, xcb_atom_t wmPid) {
    // Depth 2 reaches grandchildren: frame, container, client.
    w.client = findClient(c, w.id, wmState, 2);
    if (!w.client) w.client = w.id;
    // The top-level window's own pid takes precedence; a frame often has none, and then the client
    // is asked.
    auto pid = c.cardinal(w.id, wmPid, XCB_ATOM_CARDINAL);
    if (!pid && w.client != w.id) pid = c.cardinal(w.client, wmPid, XCB_ATOM_CARDINAL);
    w.pid = pid.value_or(0);
}

}  // namespace platform::x11
