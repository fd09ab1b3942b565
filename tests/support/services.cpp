#include "support/services.h"

#include <memory>

#include "platform/fake/fake_services.h"
#include "platform/settings_store.h"

namespace testsupport {

void installCaseServices() {
    platform::setSettings(std::make_shared<platform::MemorySettings>());
    platform::setCompositor(std::make_shared<platform::fake::FakeCompositor>(false));
}

}  // namespace testsupport
