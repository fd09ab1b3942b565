#pragma once
// The desktop's own five screenshot shortcuts, as kept in its symbolic
// hot-key preferences: which are on, which keys they use, whether a key of
// ours clashes with one, and switching them all off and back on.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "shortcuts/key_combo.h"

namespace SystemKeys {

using Shortcuts::KeyCombo;

struct Entry {
    QString id;
    KeyCombo combo;
    // Character code, key code, modifier flags (event-flag layout).
    std::vector<qlonglong> params;
};

const std::vector<Entry>& entries();

// Where the shortcuts are kept; self-checks and tests use a private domain.
QString domain();
void setDomain(const QString& domain);
// Whether a change is put into effect at once by the settings activator.
bool applyNow();
void setApplyNow(bool on);
// The activator program, run with "-u"; a missing one is skipped.
QString activator();
void setActivator(const QString& path);

bool isEnabled(const QString& id);
std::optional<KeyCombo> combo(const QString& id);
// The keys of the shortcuts that are on, in table order.
std::vector<KeyCombo> activeCombos();
bool anyEnabled();
// The keys the desktop's shortcuts use now, for tool tips:
// "Ctrl+Shift+3・Ctrl+Shift+4・Ctrl+Shift+5（とコピー用の …）。"; empty when none has a key.
QString keysText();
// Same code and modifiers as a shortcut that is on.
bool clashes(const KeyCombo& c);

// Switches the five off (remembering which were on, in "systemKeysBefore")
// or back on (only those that were on before). `done` runs afterwards; with
// applyNow on the main thread once the activator has run.
void setEnabled(bool on, std::function<void()> done = {});

}  // namespace SystemKeys
