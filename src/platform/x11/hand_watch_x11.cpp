// The user's own input, seen as XInput2 raw events on a connection of our
// own: raw events reach the root whatever window has the pointer or a grab.
// What XTest posts (our glider, and any other program's synthetic input)
// comes from the server's XTest devices and is left out.
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <map>
#include <set>

#include "platform/x11/connection.h"
#include "platform/x11/hand_events.h"
#include "platform/x11/keymap_x11.h"
#include "platform/x11/wheel_x11.h"

namespace platform::x11 {
namespace {

// Reports the user's hand from raw events. start() fills the device and key tables and selects the
// events, drain() judges each with isHand(), and the callback runs later from the main event loop.
class XInputHandWatch final : public HandWatch {
public:
    explicit XInputHandWatch(std::function<void()> onHand) : onHand_(std::move(onHand)) {}

    // False when the connection, the extension or its version 2 is missing, or the server refuses
    // the selection; the object is then of no use. The tables are read before events are selected,
    // so that drain() has them from its first event on.
    bool start() {
        if (!conn_.ok()) return false;
        xcb_connection_t* c = conn_.get();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
        if (!ext || !ext->present) return false;
        opcode_ = ext->major_opcode;
        // The version asked for matters: from 2.1 on, raw events also arrive while another client
        // holds a grab.
        Reply<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!v || (v->major_version < 2)) return false;
        readDevices();
        readQuietKeys();
        // The request expects the mask bits right behind the head, whose 1 is their length in
        // 32-bit words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                   XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
        if (Reply<xcb_generic_error_t> e(xcb_request_check(c, xcb_input_xi_select_events_checked(c, conn_.root(), 1, &mask.head))); e)
            return false;
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
        // Events read while waiting for a reply sit in xcb's queue, not on the socket.
        drain();
        return true;
    }

private:
    // XTest devices and, for the others, which valuators scroll.
    void readDevices() {
        // Runs again whenever devices change, so ids from before must go: the server may give them
        // to other devices.
        xtest_.clear();
        scrollValuators_.clear();
        xcb_connection_t* c = conn_.get();
        Reply<xcb_input_xi_query_device_reply_t> r(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
        if (!r) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(r.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
            const auto* info = it.data;
            const QByteArray name(xcb_input_xi_device_info_name(info), xcb_input_xi_device_info_name_length(info));
            // The server's own XTest devices are known only by their name here. They go into the
            // set isHand() leaves out, and their valuators are not needed.
            if (name.contains("XTEST")) {
                xtest_.insert(info->deviceid);
                continue;
            }
            for (auto k = xcb_input_xi_device_info_classes_iterator(info); k.rem; xcb_input_device_class_next(&k))
                if (k.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL)
                    scrollValuators_[info->deviceid].insert(reinterpret_cast<const xcb_input_scroll_class_t*>(k.data)->number);
        }
    }

    // The modifiers' keycodes and Escape's, from the map as it is now.
    void readQuietKeys() {
        quiet_.clear();
        xcb_connection_t* c = conn_.get();
        Reply<xcb_get_modifier_mapping_reply_t> m(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        if (m) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(m.get());
            // Unused places in the modifier table hold 0, which is no key.
            for (int i = 0, n = xcb_get_modifier_mapping_keycodes_length(m.get()); i < n; ++i)
                if (codes[i]) quiet_.insert(codes[i]);
        }
        if (auto map = Keymap::load(c))
            if (auto esc = map->keycodeForKeysym(0xff1b)) quiet_.insert(*esc);
    }

    // Bit b of mask word w stands for valuator w * 32 + b. A first word of 0b1100 means valuators
    // 2 and 3 changed, and the motion scrolls if either is listed for its physical device.
    bool scrolls(const xcb_input_raw_motion_event_t* e) const {
        auto d = scrollValuators_.find(e->sourceid);
        if (d == scrollValuators_.end()) return false;
        const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(e);
        for (int word = 0; word < e->valuators_len; ++word)
            for (int bit = 0; bit < 32; ++bit)
                if ((mask[word] >> bit & 1) && d->second.count(uint16_t(word * 32 + bit))) return true;
        return false;
    }

    // Empties the queue and remembers only whether some event was the hand, so a burst of events
    // leads to one callback.
    void drain() {
        bool hand = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_.get())) {
            // Frees the event on every way out of this round, each `continue` included.
            Reply<xcb_generic_event_t> own(ev);
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            if ((ev->response_type & 0x7f) != XCB_GE_GENERIC) continue;
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
            if (ge->extension != opcode_) continue;
            if (ge->event_type == XCB_INPUT_HIERARCHY) {
                // Read at once, so that the events after this one are judged by the new devices.
                // Events that come in while it waits for the reply are queued and taken by this
                // same loop.
                readDevices();
                continue;
            }
            // Raw key, button and motion events share one layout, so this one cast serves all
            // three.
            const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
            RawInput in{RawInput::Kind::motion, raw->detail, raw->deviceid, raw->sourceid, false};
            switch (ge->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS: in.kind = RawInput::Kind::key; break;
            case XCB_INPUT_RAW_BUTTON_PRESS: in.kind = RawInput::Kind::button; break;
            case XCB_INPUT_RAW_MOTION: in.scrolls = scrolls(raw); break;
            default: continue;
            }
            hand |= isHand(in, xtest_, quiet_);
        }
        // On a later turn: the callback may end the watch, and the notifier
        // must not go while it signals.
        if (hand && onHand_)
            QMetaObject::invokeMethod(qApp, [alive = std::weak_ptr<bool>(alive_), cb = onHand_] {
                // The watch may have been destroyed between queueing and now; its `alive_` is then
                // gone and the callback is skipped.
                if (alive.lock()) cb();
            }, Qt::QueuedConnection);
    }

    Connection conn_;
    uint8_t opcode_ = 0;
    std::set<uint16_t> xtest_;
    std::set<uint32_t> quiet_;
    std::map<uint16_t, std::set<uint16_t>> scrollValuators_;
    // Declared after `conn_`, so it is destroyed first and does not outlive the connection whose
    // descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onHand_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// For example, a mouse with id 11 sends its event as device 11, source 11, which counts. The
// master pointer 2 repeats it as device 2, source 11, which does not.
bool isHand(const RawInput& e, const std::set<uint16_t>& xtestDevices, const std::set<uint32_t>& quietKeys) {
    // Each device's own copy once: a master repeats its slave's event.
    if (e.device != e.source || xtestDevices.count(e.source)) return false;
    switch (e.kind) {
    case RawInput::Kind::key: return !quietKeys.count(e.detail);
    // Buttons 1, 3 and 5 count, for instance, but 2 and 8 do not.
    case RawInput::Kind::button: return e.detail == 1 || e.detail == 3 || (e.detail >= 4 && e.detail <= 7);
    case RawInput::Kind::motion: return e.scrolls;
    }
    return false;
}

// Null when the watch could not start, so a caller must be ready to go without one.
std::unique_ptr<HandWatch> XTestWheel::watchHands(std::function<void()> onHand) {
    auto w = std::make_unique<XInputHandWatch>(std::move(onHand));
    if (!w->start()) return nullptr;
    return w;
}

}  // namespace platform::x11
