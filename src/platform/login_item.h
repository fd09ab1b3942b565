#pragma once
// Launch at login: whether the desktop starts this program when the user
// logs in, and registering or unregistering it.
#include <QString>
#include <memory>

namespace platform {

enum class LoginStatus { notRegistered, enabled };

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginStatus status() const = 0;
    // False when the desktop's record could not be written or removed.
    virtual bool registerApp() = 0;
    virtual bool unregisterApp() = 0;
};

LoginItem& loginItem();
void setLoginItem(std::shared_ptr<LoginItem> service);

// Whether the program is registered to launch at login.
bool loginEnabled();
// Unregisters when registered, registers otherwise; a failure only beeps.
void toggleLogin();

}  // namespace platform
