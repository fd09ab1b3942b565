/*
 * Holds one cached answer, whether the compositing manager's selection has an owner, and emits
 * changed() when it flips. The constructor subscribes to owner changes, asks for the present owner
 * and then drains events that arrived meanwhile. From then on the socket notifier calls drain() on
 * incoming data. With no display, the answer stays false.
 */
#include "platform/x11/compositor_x11.h"

#include <xcb/xfixes.h>

#include <QSocketNotifier>

#include "platform/x11/connection.h"

namespace platform::x11 {

X11Compositor::X11Compositor() : conn_(std::make_unique<Connection>()) {
    if (!conn_->ok()) return;
    xcb_connection_t* c = conn_->get();
    // The selection has one name per screen, so screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(conn_->screenNumber());
    atom_ = conn_->atom(name.constData());
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    // XFixes wants its version negotiated before other requests. Without the extension,
    // selectionNotify_ stays 0 and the owner reply below is the lasting answer.
    Reply<xcb_xfixes_query_version_reply_t> version(
        ext && ext->present ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr) : nullptr);
    if (version) {
        // Selected before the owner is asked, so no change falls between the two.
        selectionNotify_ = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(c, conn_->root(), atom_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom_), nullptr));
    active_ = owner && owner->owner != XCB_NONE;
    // Events read while waiting for the reply wait in xcb's queue, not on the socket.
    drain();
}

X11Compositor::~X11Compositor() = default;

// Empties the queue before comparing, so a burst of owner changes gives at most one signal, and a
// manager replaced within one burst gives none.
void X11Compositor::drain() {
    xcb_connection_t* c = conn_->get();
    bool now = active_;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        // The top bit marks events sent by another client, so the mask drops it before the type is
        // compared.
        if (selectionNotify_ && (e->response_type & 0x7f) == selectionNotify_) {
            const auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            if (n->selection == atom_) now = n->owner != XCB_NONE;
        }
        std::free(e);
    }
    // A lost connection would wake the notifier forever; the last answer stands.
    if (xcb_connection_has_error(c) && notifier_) notifier_->setEnabled(false);
    if (now != active_) {
        active_ = now;
        emit changed(now);
    }
}

}  // namespace platform::x11
