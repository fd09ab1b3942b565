#pragma once
// A process-wide slot for one platform service. The product installs its
// real backends at start (backends.h), tests install fakes; reading a slot
// that nobody filled is a programming error, never a silent fallback.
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
