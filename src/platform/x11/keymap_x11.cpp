/*
 * Translates between the program's key codes, X keycodes, keysyms and text, using the keyboard map
 * the server has now. Keymap::load() takes a snapshot of the core keyboard's map, its state and
 * the meaning of its modifier bits; the const methods then answer from that snapshot without
 * asking the server. A later layout change is not seen by it, which is why X11KeyboardMap loads a
 * new one for each question.
 */
#include "platform/x11/keymap_x11.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

namespace platform::x11 {
namespace {

// Finds which modifier bits carry Alt, Super, Num Lock and Scroll Lock by looking at the keysyms
// of the keys bound to each modifier. Without a reply the defaults of ModifierBits stand.
ModifierBits readModifierBits(xcb_connection_t* conn, xkb_keymap* keymap) {
    ModifierBits bits;
    Reply<xcb_get_modifier_mapping_reply_t> r(
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!r) return bits;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
    const int per = r->keycodes_per_modifier;
    ModifierBits found{0, 0, 0, 0};
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < per; ++i) {
            // The table has eight rows of `per` keycodes. With 4 to a row, Mod1 is row 3, entries
            // 12 to 15, and its bit is 1 << 3 = 8.
            const xcb_keycode_t kc = codes[mod * per + i];
            if (!kc) continue;
            const int levels = int(xkb_keymap_num_levels_for_key(keymap, kc, 0));
            for (int level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, 0, level, &syms);
                for (int s = 0; s < n; ++s) {
                    const uint16_t bit = uint16_t(1u << mod);
                    switch (syms[s]) {
                    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: found.alt |= bit; break;
                    case XKB_KEY_Super_L: case XKB_KEY_Super_R: found.super |= bit; break;
                    case XKB_KEY_Num_Lock: found.numLock |= bit; break;
                    case XKB_KEY_Scroll_Lock: found.scrollLock |= bit; break;
                    default: break;
                    }
                }
            }
        }
    }
    // Only modifiers Mod1..Mod5 can carry these; keep the usual bits otherwise.
    auto pick = [](uint16_t f, uint16_t fallback) {
        // 0xF8 drops Shift, Lock and Control, bits 0 to 2. Of several bits left the lowest is
        // taken: 0x48 gives 0x08.
        f &= 0xF8;
        return f ? uint16_t(f & -f) : fallback;
    };
    bits.alt = pick(found.alt, bits.alt);
    bits.super = pick(found.super, bits.super);
    bits.numLock = pick(found.numLock, bits.numLock);
    // Scroll Lock has no usual bit to fall back on; 0 means no modifier carries it.
    bits.scrollLock = pick(found.scrollLock, 0);
    return bits;
}

}  // namespace

// Null as soon as one step fails. What was made until then is freed by the destructor, which is
// why that tests each pointer.
std::unique_ptr<Keymap> Keymap::load(xcb_connection_t* conn) {
    if (!conn) return nullptr;
    if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
    if (device < 0) return nullptr;
    std::unique_ptr<Keymap> k(new Keymap);
    k->ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!k->ctx_) return nullptr;
    k->keymap_ = xkb_x11_keymap_new_from_device(k->ctx_, conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!k->keymap_) return nullptr;
    k->state_ = xkb_x11_state_new_from_device(k->keymap_, conn, device);
    if (!k->state_) return nullptr;
    // Needs the keymap made above, to turn the modifiers' keycodes into keysyms.
    k->mods_ = readModifierBits(conn, k->keymap_);
    return k;
}

Keymap::~Keymap() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (ctx_) xkb_context_unref(ctx_);
}

std::optional<xcb_keycode_t> Keymap::keycode(uint16_t code) const {
    const keys::KeyPosition* k = keys::byCode(code);
    if (!k) return std::nullopt;
    const xkb_keycode_t kc = xkb_keymap_key_by_name(keymap_, k->xkbName);
    // Core X keycodes are one byte, so a key numbered above 255 would be cut to a wrong one by the
    // cast.
    if (kc == XKB_KEYCODE_INVALID || kc > 255) return std::nullopt;
    return xcb_keycode_t(kc);
}

std::optional<uint16_t> Keymap::code(xcb_keycode_t keycode) const {
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (!name) return std::nullopt;
    if (const keys::KeyPosition* k = keys::byXkbName(name)) return k->code;
    // The name may be an alias (e.g. LMTA for LWIN): compare keycodes instead.
    for (const auto& k : keys::table())
        if (xkb_keymap_key_by_name(keymap_, k.xkbName) == keycode) return k.code;
    return std::nullopt;
}

// The first keysym at the lowest level of the layout in effect for this key, so a letter comes out
// as without Shift. Gives 0 where the key has none.
uint32_t Keymap::keysym(xcb_keycode_t keycode) const {
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
    if (layout == XKB_LAYOUT_INVALID) return 0;
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &syms);
    return n > 0 ? syms[0] : 0;
}

// Tries the keycodes in rising order, so the lowest wins when several match. A symbol that needs
// Shift or another level is not found.
std::optional<xcb_keycode_t> Keymap::keycodeForKeysym(uint32_t sym) const {
    const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap_), hi = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), 255);
    for (xkb_keycode_t kc = lo; kc <= hi; ++kc)
        if (keysym(xcb_keycode_t(kc)) == sym) return xcb_keycode_t(kc);
    return std::nullopt;
}

std::optional<QString> Keymap::unmodifiedText(xcb_keycode_t keycode) const {
    // Keys that stand for no character, such as F1 or Shift, give 0 here and so no text.
    const uint32_t ucs = xkb_keysym_to_utf32(keysym(keycode));
    if (!ucs) return std::nullopt;
    const char32_t c = ucs;
    return QString::fromUcs4(&c, 1);
}

// `command` becomes Control and `control` becomes Super, so the names do not match X's. command
// with shift gives 4 | 1 = 5. Alt and Super use the bits found at load.
uint16_t Keymap::xMask(uint32_t m) const {
    uint16_t x = 0;
    if (m & HotKeyMods::command) x |= XCB_MOD_MASK_CONTROL;
    if (m & HotKeyMods::shift) x |= XCB_MOD_MASK_SHIFT;
    if (m & HotKeyMods::option) x |= mods_.alt;
    if (m & HotKeyMods::control) x |= mods_.super;
    return x;
}

// Each call asks the server several times over, so a caller with many keys to look up does better
// to keep one Keymap.
std::unique_ptr<Keymap> X11KeyboardMap::current() const { return Keymap::load(conn_.get()); }

std::optional<uint32_t> X11KeyboardMap::nativeKey(uint16_t code) const {
    auto k = current();
    if (!k) return std::nullopt;
    return k->keycode(code);
}

std::optional<uint16_t> X11KeyboardMap::code(uint32_t nativeKey) const {
    auto k = current();
    // Checked before the cast to a one-byte keycode, which would turn 256 into 0.
    if (!k || nativeKey > 255) return std::nullopt;
    return k->code(xcb_keycode_t(nativeKey));
}

std::optional<QString> X11KeyboardMap::unmodifiedText(uint16_t code) const {
    auto k = current();
    if (!k) return std::nullopt;
    auto kc = k->keycode(code);
    if (!kc) return std::nullopt;
    return k->unmodifiedText(*kc);
}

}  // namespace platform::x11
