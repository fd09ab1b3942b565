#pragma once
// The seven commands and their stored keys. The keys live in the settings
// entry "hotkeys" of Shortcuts::defaults(), read afresh on every call.
#include <optional>
#include <vector>

#include "shortcuts/defaults.h"
#include "shortcuts/key_combo.h"
#include "shortcuts/shot_action.h"

namespace Shortcuts {

constexpr uint32_t cmdShift = platform::HotKeyMods::shift | platform::HotKeyMods::command;

// In menu order; identifiers 1 to 7.
const std::vector<ShotAction>& actions();

// The command's current key: the user's, none if removed, else its default
// unless a stored key of another command already has it.
std::optional<KeyCombo> combo(uint32_t id);

// Gives the command `key` (none removes its key). Returns, in table order,
// the commands that lost the same key to it; they are left without a key.
std::vector<uint32_t> set(uint32_t id, const std::optional<KeyCombo>& key);

// set(id, default); nothing for identifiers outside the table.
std::vector<uint32_t> reset(uint32_t id);

// Every command back on its default.
void resetAll();

}  // namespace Shortcuts
