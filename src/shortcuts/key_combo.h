#pragma once
// One keyboard shortcut: a key position, the modifiers held with it (in the
// hot-key layout, which is also the stored one) and the text shown for it.
#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keys.h"

namespace Shortcuts {

struct KeyName {
    uint32_t code;
    QString text;
};

// Function keys F1-F12 and their names.
const std::vector<KeyName>& fKeys();
// Keys whose character is not printable, with the symbol shown for them.
const std::vector<KeyName>& named();
// Menu key equivalents of keys that type nothing printable.
const std::vector<KeyName>& menuKeyChars();

// A menu item's key equivalent and its modifiers in event flags.
struct MenuKey {
    QString key;
    uint64_t flags = 0;
    bool operator==(const MenuKey&) const = default;
};

struct KeyCombo {
    uint32_t code = 0;
    uint32_t mods = 0;
    // The text shown for the key ("char" in the stored form).
    QString character;

    bool operator==(const KeyCombo&) const = default;
    // Whether two combinations are the same key; the character plays no part.
    bool sameKey(const KeyCombo& other) const { return code == other.code && mods == other.mods; }

    // The combination as Linux desktops write it, with the key names of a PC
    // keyboard: "Ctrl+Shift+4", "Super+Alt+K", "F5", "Shift+Print", "Ctrl+Num 4".
    // Every text that shows a shortcut to the user uses this form.
    QString display() const;
    MenuKey menuKey() const;
    // menuKey as a Qt key sequence (command = Ctrl, control = Meta).
    QKeySequence menuSequence() const;

    // A key-down (virtual code, event flags, unmodified characters) as a
    // combination; none when the press cannot be a shortcut.
    static std::optional<KeyCombo> from(uint16_t code, uint64_t flags, const std::optional<QString>& chars);

    // The stored form: a JSON object with "code", "mods" and "char".
    QByteArray encode() const;
    static std::optional<KeyCombo> decode(const QByteArray& json);
};

// The text a menu shows beside a command for its key: the one place that
// decides the form of key equivalents in our menus.
QString menuText(const KeyCombo& key);

}  // namespace Shortcuts
