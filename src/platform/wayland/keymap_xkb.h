#pragma once
// The keyboard map on Wayland: the compositor hands its keymap only to
// focused surfaces, so key positions are resolved in a map compiled from the
// session's XKB names (XKB_DEFAULT_LAYOUT etc., else the US layout). The
// native key is the XKB keycode, which is what Qt reports as a key's scan code.
#include <QString>
#include <memory>
#include <optional>

#include "platform/keys.h"

namespace platform::wayland {

class XkbKeyboardMap final : public KeyboardMap {
public:
    XkbKeyboardMap();
    ~XkbKeyboardMap() override;

    std::optional<uint32_t> nativeKey(uint16_t code) const override;
    std::optional<uint16_t> code(uint32_t nativeKey) const override;
    std::optional<QString> unmodifiedText(uint16_t code) const override;
    // The base-level keysym's name ("4", "numbersign", "Escape"); empty when none.
    QString keysymName(uint16_t code) const;

private:
    struct Map;
    std::unique_ptr<Map> map_;
};

}  // namespace platform::wayland
