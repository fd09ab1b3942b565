/*
 * Keeps the process's hot-key service in an Installed slot; while that is empty, hotKeyService()
 * aborts but sharedHotKeyService() returns null.
 */
#include "platform/hotkey_service.h"

#include "platform/installed.h"

namespace platform {

HotKeyService& hotKeyService() { return Installed<HotKeyService>::get("hot keys"); }
std::shared_ptr<HotKeyService> sharedHotKeyService() { return Installed<HotKeyService>::shared(); }
void setHotKeyService(std::shared_ptr<HotKeyService> service) { Installed<HotKeyService>::set(std::move(service)); }

}  // namespace platform
