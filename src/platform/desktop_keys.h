#pragma once
// The desktop's own screenshot shortcuts, presented as the symbolic hot-key
// preferences that SystemKeys reads and writes: five entries "28", "29",
// "30", "31", "184", each {"enabled", "value": {"parameters", "type"}}.
// Each desktop keeps its shortcuts as lists of key texts in named slots;
// switching an entry off empties its slot and parks the keys it had, so that
// switching on gives back the user's own keys.
#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

#include "platform/preferences.h"

namespace platform {

// One desktop's shortcut store. An empty list is a switched-off shortcut.
class DesktopBindings {
public:
    virtual ~DesktopBindings() = default;
    // Names the parked keys of this desktop ("gnome", "kde").
    virtual QString name() const = 0;
    // The slot standing for an entry; none when the desktop has no such shortcut.
    virtual std::optional<QString> slotFor(const QString& id) = 0;
    virtual QStringList keys(const QString& slot) = 0;
    virtual QStringList defaultKeys(const QString& slot) = 0;
    virtual void setKeys(const QString& slot, const QStringList& keys) = 0;
    // A key text in the desktop's syntax as a Qt key and modifiers.
    virtual std::optional<QKeyCombination> parse(const QString& key) const = 0;
    // Puts the written keys into effect; false when it could not.
    virtual bool apply() = 0;
    // Further screenshot shortcuts of the desktop that no entry stands for
    // (a window screenshot) but that go off and come back with `slot`.
    virtual QStringList companions(const QString& slot) { (void)slot; return {}; }
};

namespace desktopkeys {

// Where SystemKeys looks for the desktop's shortcuts unless pointed elsewhere.
inline const QString domain = QStringLiteral("com.apple.symbolichotkeys");
inline const QString key = QStringLiteral("AppleSymbolicHotKeys");
// The file-backed domain holding the keys of switched-off shortcuts.
inline const QString parkedDomain = QStringLiteral("kirune.desktopkeys");

// Entry parameters (character code, virtual key code, event flags) of a key;
// 65535 stands for a missing character or a key outside the key table.
QVariantList parameters(std::optional<QKeyCombination> key);

}  // namespace desktopkeys

// Preferences whose symbolic hot-key domain is the desktop's own (no
// bindings: a desktop without screenshot shortcuts, all five off and
// keyless) and whose other domains, and the parked keys, live in `files`.
std::shared_ptr<Preferences> desktopPreferences(std::shared_ptr<DesktopBindings> bindings,
                                                std::shared_ptr<Preferences> files);

}  // namespace platform
