#pragma once
// The one kind of process-wide slot for a platform service (screens,
// capture, clipboard, settings store, preferences, ...).
//
// Who fills a slot, and when:
//  - the product, once at start before the event loop runs:
//    installDesktopBackends() (platform/x11/backends.cpp) installs every
//    real backend;
//  - tests, between cases on the main thread: the test support installs a
//    private settings store, the preferences files under the test's own
//    config folder and a compositor that answers "none" before each case,
//    and a case installs the fakes it needs in its SetUp.
// Nothing replaces a slot while work that uses it may be running; code that
// outlives a call keeps the shared_ptr it was given (shared()) rather than
// reaching through the slot again.
// Reading a slot that nobody filled is a programming error and aborts: the
// product never falls back to a fake or to another store silently.
#include <QtGlobal>
#include <memory>

namespace platform {

template <class Service>
class Installed {
public:
    static Service& get(const char* what) {
        auto& s = slot();
        if (!s) qFatal("platform service used before it was installed: %s", what);
        return *s;
    }
    static std::shared_ptr<Service> shared() { return slot(); }
    static void set(std::shared_ptr<Service> service) { slot() = std::move(service); }

private:
    static std::shared_ptr<Service>& slot() {
        static std::shared_ptr<Service> s;
        return s;
    }
};

}  // namespace platform
