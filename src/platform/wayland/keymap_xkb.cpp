/*
 * Translates between our key codes, XKB keycodes and the symbols printed on keys, using a keymap
 * compiled once at construction. Codes go through the key table's XKB names to a keycode, and text
 * and keysym names are then read from that keycode. If the keymap could not be compiled, every
 * lookup comes back empty.
 */
#include "platform/wayland/keymap_xkb.h"

#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

// The keymap is released before the context it was made from.
struct XkbKeyboardMap::Map {
    xkb_context* ctx = nullptr;
    xkb_keymap* keymap = nullptr;
    ~Map() {
        if (keymap) xkb_keymap_unref(keymap);
        if (ctx) xkb_context_unref(ctx);
    }
    xkb_keysym_t baseSym(xkb_keycode_t kc) const {
        const xkb_keysym_t* syms = nullptr;
        // Layout 0, level 0 is the first layout with no modifiers held. A key may yield several
        // symbols; the first is taken.
        return xkb_keymap_key_get_syms_by_level(keymap, kc, 0, 0, &syms) > 0 ? syms[0] : XKB_KEY_NoSymbol;
    }
};

XkbKeyboardMap::XkbKeyboardMap() : map_(std::make_unique<Map>()) {
    map_->ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!map_->ctx) return;
    // Null names take the XKB_DEFAULT_* variables, then the library's defaults.
    const xkb_rule_names names{nullptr, nullptr, nullptr, nullptr, nullptr};
    map_->keymap = xkb_keymap_new_from_names(map_->ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

XkbKeyboardMap::~XkbKeyboardMap() = default;

std::optional<uint32_t> XkbKeyboardMap::nativeKey(uint16_t code) const {
    if (!map_->keymap) return std::nullopt;
    const keys::KeyPosition* k = keys::byCode(code);
    if (!k) return std::nullopt;
    const xkb_keycode_t kc = xkb_keymap_key_by_name(map_->keymap, k->xkbName);
    if (kc == XKB_KEYCODE_INVALID) return std::nullopt;
    return uint32_t(kc);
}

std::optional<uint16_t> XkbKeyboardMap::code(uint32_t nativeKey) const {
    if (!map_->keymap) return std::nullopt;
    const char* name = xkb_keymap_key_get_name(map_->keymap, nativeKey);
    if (!name) return std::nullopt;
    if (const keys::KeyPosition* k = keys::byXkbName(name)) return k->code;
    // The keymap reports a key's main name, while the table may know the key by an alias. Looking
    // up each table name resolves aliases and compares keycodes instead.
    for (const auto& k : keys::table())
        if (xkb_keymap_key_by_name(map_->keymap, k.xkbName) == nativeKey) return k.code;
    return std::nullopt;
}

std::optional<QString> XkbKeyboardMap::unmodifiedText(uint16_t code) const {
    const auto kc = nativeKey(code);
    if (!kc) return std::nullopt;
    const xkb_keysym_t sym = map_->baseSym(*kc);
    char buf[16] = {};
    const int n = xkb_keysym_to_utf8(sym, buf, sizeof buf);
    // The count includes the closing NUL, so "4" gives 2 and 1 or less means no text. Control
    // characters such as Escape (0x1b) and Delete (0x7f) are not text either.
    if (n <= 1 || static_cast<unsigned char>(buf[0]) < 0x20 || buf[0] == 0x7f) return std::nullopt;
    return QString::fromUtf8(buf);
}

QString XkbKeyboardMap::keysymName(uint16_t code) const {
    const auto kc = nativeKey(code);
    if (!kc) return {};
    const xkb_keysym_t sym = map_->baseSym(*kc);
    if (sym == XKB_KEY_NoSymbol) return {};
    char buf[64] = {};
    return xkb_keysym_get_name(sym, buf, sizeof buf) > 0 ? QString::fromLatin1(buf) : QString();
}

}  // namespace platform::wayland
