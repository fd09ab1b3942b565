/*
 * Shares one settings store, fetched on first use; after setDefaults with a null pointer, the next
 * defaults() fetches the user's again.
 */
#include "shortcuts/defaults.h"

namespace Shortcuts {
namespace {
std::shared_ptr<platform::SettingsStore>& slot() {
    static std::shared_ptr<platform::SettingsStore> s;
    return s;
}
}  // namespace

platform::SettingsStore& defaults() {
    if (!slot()) slot() = platform::userSettings();
    return *slot();
}

void setDefaults(std::shared_ptr<platform::SettingsStore> store) { slot() = std::move(store); }

}  // namespace Shortcuts
