/*
 * Covers desktops without bindings, private domains and the choice of Plasma by name. Without
 * bindings the default domain reports every key as off and switching stores nothing, while a named
 * private domain still works through the in-memory preferences.
 */
#include <gtest/gtest.h>

#include "platform/x11/desktop_keys_x11.h"
#include "system_keys_fixture.h"

namespace {

using OtherDesktop = testsupport::DesktopSystemKeys;

TEST_F(OtherDesktop, hasNoScreenshotKeysSoNothingClashesAndNothingIsAsked) {
    // The last name only begins like a known desktop, so a prefix match is not enough.
    for (const char* desktop : {"", "XFCE", "sway", "X-Cinnamon", "GNOME-Flashback-ish"})
        EXPECT_FALSE(platform::x11::desktopBindings(desktop)) << desktop;
    install(platform::x11::desktopBindings("XFCE"));
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_TRUE(SystemKeys::activeCombos().empty());
    for (const auto& e : SystemKeys::entries()) {
        EXPECT_FALSE(SystemKeys::isEnabled(e.id)) << qPrintable(e.id);
        EXPECT_FALSE(SystemKeys::combo(e.id)) << qPrintable(e.id);
        // Even an entry's own default combination does not clash here.
        EXPECT_FALSE(SystemKeys::clashes(e.combo)) << qPrintable(e.id);
    }
    EXPECT_FALSE(anyCommandClashes());

    switchTo(false);
    switchTo(true);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    // With nothing to switch off, no earlier state may be parked.
    EXPECT_FALSE(store->contains("systemKeysBefore"));
}

TEST_F(OtherDesktop, privateDomainsOfSelfChecksStayInTheFiles) {
    install(nullptr);
    SystemKeys::setDomain("selfcheck.symbolichotkeys");
    EXPECT_TRUE(SystemKeys::anyEnabled()) << "an empty private domain counts all five on";
    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_TRUE(files->domains["selfcheck.symbolichotkeys"].contains("AppleSymbolicHotKeys"));
}

TEST_F(OtherDesktop, plasmaIsPickedByItsName) {
    // The name is matched without regard to case and also as one part of a colon-separated list.
    for (const char* desktop : {"KDE", "kde", "X-Generic:KDE"}) {
        auto b = platform::x11::desktopBindings(desktop);
        ASSERT_TRUE(b) << desktop;
        EXPECT_EQ(b->name(), "kde");
    }
}

}  // namespace
