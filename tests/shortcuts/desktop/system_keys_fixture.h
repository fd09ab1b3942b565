/*
 * Gives desktop shortcut tests a SystemKeys whose settings and private domains live in memory.
 * SetUp creates fresh stores for each test; the test then calls install() with the desktop's
 * bindings, or null for none, and works through switchTo and clashes.
 */
#pragma once
// SystemKeys over a desktop's shortcuts: the default domain, no activator,
// a private settings store for "systemKeysBefore".
#include <gtest/gtest.h>

#include "memory_preferences.h"
#include "platform/desktop_keys.h"
#include "platform/settings_store.h"
#include "shortcuts/defaults.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"

namespace testsupport {

class DesktopSystemKeys : public testing::Test {
protected:
    void SetUp() override {
        SystemKeys::setDomain(platform::desktopkeys::domain);
        SystemKeys::setApplyNow(false);
        store = std::make_shared<platform::MemorySettings>();
        platform::setSettings(store);
        files = std::make_shared<MemoryPreferences>();
    }
    // Only the apply setting is put back; the domain and preferences stay until the next SetUp or
    // install().
    void TearDown() override {
        SystemKeys::setApplyNow(true);
    }
    void install(std::shared_ptr<platform::DesktopBindings> bindings) {
        platform::setPreferences(platform::desktopPreferences(std::move(bindings), files));
    }
    // The callback has to run before setEnabled returns: it writes to a local variable, and `done`
    // is checked at once.
    static void switchTo(bool on) {
        bool done = false;
        SystemKeys::setEnabled(on, [&] { done = true; });
        EXPECT_TRUE(done);
    }
    // The label "x" matches no real key, so a clash is decided by code and modifiers alone.
    static bool clashes(uint32_t code, uint32_t mods) { return SystemKeys::clashes(Shortcuts::KeyCombo{code, mods, "x"}); }
    // The launch question is asked only when a command's key clashes.
    static bool anyCommandClashes() {
        for (const auto& a : Shortcuts::actions())
            if (auto k = Shortcuts::combo(a.id); k && SystemKeys::clashes(*k)) return true;
        return false;
    }
    QVariantMap before() const { return store->value("systemKeysBefore").toMap(); }

    std::shared_ptr<platform::MemorySettings> store;
    std::shared_ptr<MemoryPreferences> files;
};

}  // namespace testsupport
