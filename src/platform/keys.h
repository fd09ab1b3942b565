#pragma once
// The key table: the model's virtual key codes (layout-independent key
// positions) and its two modifier layouts, and how they meet X11 and Qt.
// At this edge command = Ctrl, control = Super, option = Alt, shift = Shift.
#include <QKeySequence>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace platform {

// The hot-key modifier layout, also the stored one.
namespace HotKeyMods {
constexpr uint32_t command = 0x0100;
constexpr uint32_t shift = 0x0200;
constexpr uint32_t option = 0x0800;
constexpr uint32_t control = 0x1000;
}  // namespace HotKeyMods

// The event-flag layout in which key presses and menu items carry modifiers.
namespace EventFlags {
constexpr uint64_t shift = 0x20000;
constexpr uint64_t control = 0x40000;
constexpr uint64_t option = 0x80000;
constexpr uint64_t command = 0x100000;
}  // namespace EventFlags

namespace keys {

// One physical key: its virtual code, its XKB key name (which the current
// keyboard map resolves to an X keycode) and the Qt key it gives on a US
// layout (0 when it has none of its own, e.g. keypad digits).
struct KeyPosition {
    uint16_t code;
    const char* xkbName;
    int qtKey;
};

const std::vector<KeyPosition>& table();
const KeyPosition* byCode(uint16_t code);
const KeyPosition* byXkbName(const QByteArray& name);
// US-layout fallback for events that carry no native key (synthetic ones).
const KeyPosition* byQtKey(int qtKey);

uint64_t eventFlags(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(uint64_t eventFlags);

// The Qt key sequence of a menu key equivalent (the private-use function-key
// characters, space, tab, carriage return or a character) with event flags;
// empty when the equivalent means nothing to Qt.
QKeySequence menuSequence(const QString& keyEquivalent, uint64_t eventFlags);

}  // namespace keys

// A key-down as the model takes it: virtual code, event flags, and the text
// the key types with no modifiers (absent when it types none).
struct KeyPress {
    uint16_t code;
    uint64_t flags;
    std::optional<QString> chars;
};

// The current keyboard map: layout-aware, asked afresh each time so that a
// layout switch is seen at once.
class KeyboardMap {
public:
    virtual ~KeyboardMap() = default;
    virtual std::optional<uint32_t> nativeKey(uint16_t code) const = 0;
    virtual std::optional<uint16_t> code(uint32_t nativeKey) const = 0;
    virtual std::optional<QString> unmodifiedText(uint16_t code) const = 0;
};

KeyboardMap& keyboardMap();
void setKeyboardMap(std::shared_ptr<KeyboardMap> map);

// Turns a Qt key event into a key press: by its native key through the
// keyboard map, else (synthetic events) by its Qt key on a US layout.
// None for keys outside the table.
std::optional<KeyPress> keyPress(const QKeyEvent& event);

}  // namespace platform
