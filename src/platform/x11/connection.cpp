/*
 * Opens a private connection, picks its default screen, then answers questions about the server
 * over it. Each query sends one request and blocks until the reply comes, which Reply frees on
 * every path out. A failed constructor leaves conn_ null, and the atom and property lookups do not
 * test for that, so ok() must come first. After construction only the atom cache changes, under
 * its own mutex.
 */
#include "platform/x11/connection.h"

#include <cstring>

namespace platform::x11 {

Connection::Connection() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even on failure, and it still has to be released.
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Screens can only be reached by stepping: number 1 takes one step, and rem hits 0 if the list
    // ends first.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    conn_ = c;
    screen_ = it.data;
    screenNumber_ = screenNumber;
}

Connection::~Connection() {
    if (conn_) xcb_disconnect(conn_);
}

xcb_atom_t Connection::atom(const char* name) const {
    {
        // Not held during the round trip, so two threads may both ask for a name; they get the
        // same atom and emplace keeps the first entry.
        std::lock_guard lock(atomsMutex_);
        if (auto it = atoms_.find(std::string_view(name)); it != atoms_.end()) return it->second;
    }
    auto cookie = xcb_intern_atom(conn_, 0, uint16_t(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(conn_, cookie, nullptr));
    if (!r || r->atom == XCB_ATOM_NONE) return XCB_ATOM_NONE;
    std::lock_guard lock(atomsMutex_);
    atoms_.emplace(name, r->atom);
    return r->atom;
}

bool Connection::hasExtension(const char* name) const {
    auto cookie = xcb_query_extension(conn_, uint16_t(std::strlen(name)), name);
    Reply<xcb_query_extension_reply_t> r(xcb_query_extension_reply(conn_, cookie, nullptr));
    return r && r->present;
}

bool Connection::canReadScreen() const {
    if (!conn_) return false;
    auto cookie = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0, 1, 1, ~0u);
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(conn_, cookie, nullptr));
    return r != nullptr;
}

std::optional<std::vector<uint32_t>> Connection::cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
    // The limit counts four-byte units: 65536 of them, so a value is cut at 256 KiB.
    auto cookie = xcb_get_property(conn_, 0, w, property, type, 0, 1 << 16);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, cookie, nullptr));
    // An absent property replies with format 0; a present but empty one passes and gives an empty
    // vector.
    if (!r || r->format != 32 || r->type != type) return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes, so 12 bytes make 3 values.
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<uint32_t> Connection::cardinal(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
    auto v = cardinals(w, property, type);
    if (!v || v->empty()) return std::nullopt;
    return v->front();
}

std::optional<QByteArray> Connection::bytes(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
    auto cookie = xcb_get_property(conn_, 0, w, property, type, 0, 1 << 16);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, cookie, nullptr));
    if (!r || r->format != 8 || r->type != type) return std::nullopt;
    // Copies the bytes, since the reply is freed on return.
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

}  // namespace platform::x11
