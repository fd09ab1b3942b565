/*
 * Turns the raw window stack into a front-to-back list with type, title, opacity and visible
 * frame. listWindows takes its order from the window manager's client list when one is running,
 * otherwise from the stack itself, and describe fills in each entry through property and geometry
 * requests. Windows can disappear between those requests, so a failed request leaves a default or
 * drops the window.
 */
#include "platform/x11/window_list.h"

#include <algorithm>

#include "platform/x11/window_stack.h"

namespace platform::x11 {
namespace {

// A window that names types, none of them known, is "other". Only one with no type at all, or an
// empty list, is judged by WM_TRANSIENT_FOR: a dialog when it is set, normal otherwise.
ListedWindow::Type typeOf(const Connection& c, xcb_window_t client) {
    using T = ListedWindow::Type;
    if (auto types = c.cardinals(client, c.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)) {
        const std::pair<const char*, T> known[] = {
            {"_NET_WM_WINDOW_TYPE_NORMAL", T::normal}, {"_NET_WM_WINDOW_TYPE_DIALOG", T::dialog},
            {"_NET_WM_WINDOW_TYPE_DOCK", T::dock},     {"_NET_WM_WINDOW_TYPE_DESKTOP", T::desktop}};
        // The first type the window lists that we know decides; unknown kinds
        // (menus, tooltips, notifications, splashes, toolbars) are "other".
        for (uint32_t t : *types)
            for (const auto& [name, type] : known)
                if (t == c.atom(name)) return type;
        if (!types->empty()) return T::other;
    }
    return c.cardinal(client, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW) ? T::dialog : T::normal;
}

// Geometry positions are relative to the parent, which may be a frame, so the window's own (0, 0)
// is translated to the root instead. Empty when either request fails.
QRect rootRect(const Connection& c, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), w), nullptr));
    if (!g) return {};
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c.get(), xcb_translate_coordinates(c.get(), w, c.root(), 0, 0), nullptr));
    if (!t) return {};
    return QRect(t->dst_x, t->dst_y, g->width, g->height);
}

ListedWindow describe(const Connection& c, const StackWindow& s) {
    ListedWindow w;
    w.id = s.id;
    w.client = s.client ? s.client : s.id;
    w.pid = s.pid;
    w.depth = s.depth;
    w.type = typeOf(c, w.client);
    // The property spans the full 32 bits: 0x7fffffff gives about 0.5. Without it the window stays
    // opaque.
    if (auto o = c.cardinal(w.client, c.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL))
        w.opacity = double(*o) / 0xffffffffu;
    if (auto name = c.bytes(w.client, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"))) w.title = QString::fromUtf8(*name);

    w.frame = s.rect;
    // The extents come as left, right, top, bottom. With 4, 4, 24, 4 a window at (100, 100) of
    // 400x300 gets a frame at (96, 76) of 408x328.
    if (w.client == w.id) {
        // A window manager that does not reparent still says how wide its decorations are.
        if (auto e = c.cardinals(w.client, c.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL); e && e->size() == 4)
            w.frame.adjust(-int((*e)[0]), -int((*e)[2]), int((*e)[1]), int((*e)[3]));
    }
    // A window that draws its own decorations puts its shadow inside its
    // bounds; the margins it names are not part of the window.
    if (auto g = c.cardinals(w.client, c.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL); g && g->size() == 4) {
        // Margins count from the client's edges, so a reparented client needs its own root
        // rectangle. This replaces any frame computed above; an empty rectangle leaves that frame
        // alone.
        const QRect client = w.client == w.id ? s.rect : rootRect(c, w.client);
        if (!client.isEmpty())
            w.frame = client.adjusted(int((*g)[0]), int((*g)[2]), -int((*g)[1]), -int((*g)[3])).intersected(s.rect);
    }
    // The pixmap holds only the top-level window itself.
    w.cut = w.frame.intersected(s.rect).translated(-s.rect.topLeft());
    return w;
}

}  // namespace

bool windowManagerRunning(const Connection& c) {
    const xcb_atom_t check = c.atom("_NET_SUPPORTING_WM_CHECK");
    auto w = c.cardinal(c.root(), check, XCB_ATOM_WINDOW);
    // A leftover property on the root may name a window that is gone or an unrelated one; neither
    // names itself, so the comparison fails.
    return w && *w && c.cardinal(*w, check, XCB_ATOM_WINDOW) == w;
}

int layerOf(ListedWindow::Type type) {
    switch (type) {
        case ListedWindow::Type::normal:
        case ListedWindow::Type::dialog: return 0;
        case ListedWindow::Type::desktop: return -1;
        case ListedWindow::Type::dock: return 20;
        case ListedWindow::Type::other: return 3;
    }
    return 3;
}

std::vector<ListedWindow> listWindows(const Connection& c) {
    std::vector<ListedWindow> out;
    if (!c.ok()) return out;
    const auto stack = windowStack(c);  // bottom to top
    auto clients = c.cardinals(c.root(), c.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // A running manager's list is final even when empty; the stack is not consulted as a second
    // source.
    if (clients && windowManagerRunning(c)) {
        for (auto it = clients->rbegin(); it != clients->rend(); ++it) {
            // The list names clients while the stack holds top-level windows, so either id may
            // match. A client without a match is skipped.
            auto s = std::find_if(stack.begin(), stack.end(),
                                  [&](const StackWindow& x) { return x.client == *it || x.id == *it; });
            if (s == stack.end() || !s->viewable || !s->inputOutput) continue;
            out.push_back(describe(c, *s));
        }
        return out;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // Without a manager, override-redirect is the only sign that sets menus and tooltips apart
        // from ordinary windows.
        if (!it->viewable || !it->inputOutput || it->overrideRedirect) continue;
        out.push_back(describe(c, *it));
    }
    return out;
}

}  // namespace platform::x11
