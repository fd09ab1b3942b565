#pragma once
// The stored dictionary behind the shortcuts and the record of the system's
// screenshot keys: the application's settings store (platform/settings_store.h).
#include "platform/settings_store.h"

namespace Shortcuts {

inline platform::SettingsStore& defaults() { return platform::settings(); }

}  // namespace Shortcuts
