#pragma once
// The settings store behind the save folder, the shortcuts and the record
// of the system's screenshot keys. Self-checks point it at a private store.
#include <memory>

#include "platform/settings_store.h"

namespace Shortcuts {

platform::SettingsStore& defaults();
void setDefaults(std::shared_ptr<platform::SettingsStore> store);

}  // namespace Shortcuts
