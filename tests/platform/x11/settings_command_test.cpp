// Which settings program opens which page on which desktop.
#include <gtest/gtest.h>

#include "platform/x11/workspace_xdg.h"

namespace {

using platform::SettingsPage;
using platform::x11::settingsCommand;

// Each row pairs a desktop name and a page with the program and arguments expected, or with
// nullopt where nothing is to be opened.
TEST(SettingsCommand, EachDesktopOpensItsOwnPageAndOnlyPagesThatExist) {
    struct Case {
        const char* desktop;
        SettingsPage page;
        std::optional<QStringList> command;
    };
    // "ubuntu:GNOME" is a colon-separated list of desktop names, and its GNOME part has to be
    // found there as well.
    const std::vector<Case> cases = {
        {"GNOME", SettingsPage::screenCapture, QStringList{"gnome-control-center", "privacy"}},
        {"ubuntu:GNOME", SettingsPage::keyboard, QStringList{"gnome-control-center", "keyboard"}},
        {"KDE", SettingsPage::keyboard, QStringList{"systemsettings", "kcm_keys"}},
        {"KDE", SettingsPage::screenCapture, std::nullopt},  // no grant to give on X11
        {"XFCE", SettingsPage::keyboard, QStringList{"xfce4-keyboard-settings"}},
        {"", SettingsPage::screenCapture, std::nullopt},
        {"openbox", SettingsPage::keyboard, std::nullopt},
    };
    // nullopt equals nothing but nullopt, so an empty argument list would fail those rows too.
    for (const Case& c : cases)
        EXPECT_EQ(settingsCommand(c.desktop, c.page), c.command) << c.desktop << " page " << int(c.page);
}

}  // namespace
