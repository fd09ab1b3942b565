/*
 * Passes login registration to the installed service and asks it for the status on each call, so
 * no copy of that status is kept here.
 */
#include "platform/login_item.h"

#include "platform/desktop.h"
#include "platform/installed.h"

namespace platform {

LoginItem& loginItem() { return Installed<LoginItem>::get("launch at login"); }
void setLoginItem(std::shared_ptr<LoginItem> service) { Installed<LoginItem>::set(std::move(service)); }

bool loginEnabled() { return loginItem().status() == LoginStatus::enabled; }

void toggleLogin() {
    LoginItem& item = loginItem();
    // Exactly one of the two calls runs.
    const bool ok = item.status() == LoginStatus::enabled ? item.unregisterApp() : item.registerApp();
    if (!ok) sounds().beep();
}

}  // namespace platform
