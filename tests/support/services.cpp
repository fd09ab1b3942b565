#include "support/services.h"

#include <memory>

#include "platform/fake/fake_services.h"
#include "platform/preferences.h"
#include "platform/settings_store.h"

namespace testsupport {

void installCaseServices() {
    platform::setSettings(std::make_shared<platform::MemorySettings>());
    // The files under the test's own config folder (test_main points it there).
    platform::setPreferences(platform::filePreferences());
    platform::setCompositor(std::make_shared<platform::fake::FakeCompositor>(false));
}

}  // namespace testsupport
