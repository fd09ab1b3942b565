#pragma once
// The current X keyboard map, read through XKB: which keycode sits at each
// virtual key position, what it types, and which modifier bits carry Alt,
// Super and the lock keys.
#include <xcb/xcb.h>

#include <QString>
#include <memory>
#include <optional>

#include "platform/keys.h"
#include "platform/x11/connection.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::x11 {

struct ModifierBits {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = XCB_MOD_MASK_2;
    uint16_t scrollLock = 0;
};

// A snapshot of the keyboard map of one connection. Take a new one to see
// a layout switch.
class Keymap {
public:
    // None when the server lacks XKB.
    static std::unique_ptr<Keymap> load(xcb_connection_t* conn);
    ~Keymap();

    std::optional<xcb_keycode_t> keycode(uint16_t code) const;
    std::optional<uint16_t> code(xcb_keycode_t keycode) const;
    // The keysym at the base level in the active layout (0 when none).
    uint32_t keysym(xcb_keycode_t keycode) const;
    std::optional<xcb_keycode_t> keycodeForKeysym(uint32_t keysym) const;
    std::optional<QString> unmodifiedText(xcb_keycode_t keycode) const;
    ModifierBits modifierBits() const { return mods_; }

    // Hot-key mask (command = Ctrl, control = Super, option = Alt) to X state.
    uint16_t xMask(uint32_t hotKeyMods) const;

private:
    Keymap() = default;
    xkb_context* ctx_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    ModifierBits mods_;
};

class X11KeyboardMap final : public KeyboardMap {
public:
    std::optional<uint32_t> nativeKey(uint16_t code) const override;
    std::optional<uint16_t> code(uint32_t nativeKey) const override;
    std::optional<QString> unmodifiedText(uint16_t code) const override;

private:
    std::unique_ptr<Keymap> current() const;
    Connection conn_;
};

}  // namespace platform::x11
