/*
 * Holds the login state in one flag, which registering sets, unregistering clears and status
 * reads.
 */
#pragma once
// Launch at login held in memory, with failures on request.
#include "platform/login_item.h"

namespace platform::fake {

class FakeLoginItem final : public LoginItem {
public:
    bool registered = false;
    bool failRegister = false;
    bool failUnregister = false;
    int registers = 0;
    int unregisters = 0;

    LoginStatus status() const override { return registered ? LoginStatus::enabled : LoginStatus::notRegistered; }
    bool registerApp() override {
        // Counted before the failure check, so refused attempts count too; a refused call leaves
        // the status as it was.
        ++registers;
        if (failRegister) return false;
        registered = true;
        return true;
    }
    bool unregisterApp() override {
        ++unregisters;
        if (failUnregister) return false;
        registered = false;
        return true;
    }
};

}  // namespace platform::fake
