#include "platform/x11/hotkeys_x11.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "platform/x11/keymap_x11.h"

namespace platform::x11 {

X11HotKeys::X11HotKeys() {
    if (!conn_.ok()) return;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(conn_.get()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
}

X11HotKeys::~X11HotKeys() {
    for (const auto& [ref, g] : grabs_) ungrab(g);
    if (conn_.ok()) xcb_flush(conn_.get());
}

void X11HotKeys::installHandler(std::function<void(HotKeyID)> handler) { handlers_.push_back(std::move(handler)); }

std::optional<HotKeyRef> X11HotKeys::registerHotKey(uint32_t code, uint32_t mods, HotKeyID id) {
    if (!conn_.ok() || code > 0xFFFF) return std::nullopt;
    // The map is read afresh so that a layout change since the last
    // registration is seen.
    auto keymap = Keymap::load(conn_.get());
    if (!keymap) return std::nullopt;
    const auto keycode = keymap->keycode(uint16_t(code));
    if (!keycode) return std::nullopt;
    const ModifierBits bits = keymap->modifierBits();
    Grab g{*keycode, keymap->xMask(mods), {}, 0, id};
    for (const auto& [ref, other] : grabs_)
        if (other.keycode == g.keycode && other.mask == g.mask) return std::nullopt;

    // The key must work whatever locks are on, so every lock combination is grabbed.
    std::vector<uint16_t> locks{0};
    for (uint16_t lock : {uint16_t(XCB_MOD_MASK_LOCK), bits.numLock, bits.scrollLock}) {
        if (!lock || (lock & g.mask) || (lock & g.lockBits)) continue;
        g.lockBits |= lock;
        const size_t n = locks.size();
        for (size_t i = 0; i < n; ++i) locks.push_back(locks[i] | lock);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t lock : locks) {
        cookies.push_back(xcb_grab_key_checked(conn_.get(), 1, conn_.root(), g.mask | lock, g.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_generic_error_t> error(xcb_request_check(conn_.get(), cookies[i]));
        if (error) refused = true;
        else g.variants.push_back(g.mask | locks[i]);
    }
    if (refused) {
        // Another client holds some variant: the key is not ours, give back the rest.
        ungrab(g);
        xcb_flush(conn_.get());
        return std::nullopt;
    }
    const HotKeyRef ref = next_++;
    grabs_.emplace(ref, std::move(g));
    // Replies may have pulled events off the socket that the notifier will not report.
    QTimer::singleShot(0, this, &X11HotKeys::readEvents);
    return ref;
}

void X11HotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = grabs_.find(ref);
    if (it == grabs_.end()) return;
    ungrab(it->second);
    grabs_.erase(it);
    xcb_flush(conn_.get());
}

void X11HotKeys::ungrab(const Grab& g) {
    for (uint16_t mask : g.variants) xcb_ungrab_key(conn_.get(), g.keycode, conn_.root(), mask);
}

void X11HotKeys::readEvents() {
    if (!conn_.ok()) return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(conn_.get())) {
        Reply<xcb_generic_event_t> ev(raw);
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) continue;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(ev.get());
        for (const auto& [ref, g] : grabs_) {
            if (g.keycode != press->detail || (press->state & ~g.lockBits & 0xff) != g.mask) continue;
            const HotKeyID id = g.id;
            // Handlers may register or unregister keys; work on a copy.
            const auto handlers = handlers_;
            for (const auto& h : handlers) h(id);
            break;
        }
    }
}

}  // namespace platform::x11
