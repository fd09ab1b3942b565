/*
 * Checks, table by table, how GTK accelerator text and Plasma key text turn into the three entry
 * parameters. Each text is parsed by its platform's parser, passed through parameters() and
 * compared with the expected list.
 */
#include <gtest/gtest.h>

#include <QKeySequence>

#include "platform/desktop_keys.h"
#include "platform/x11/desktop_keys_gnome.h"
#include "platform/x11/desktop_keys_kde.h"

namespace {

// One table row: the text to parse and the parameters it must give.
struct Text {
    const char* text;
    QVariantList params;  // character code, key code, event flags
};

// 65535 marks a character or key code that is absent. These flags use other bits than KeyCombo's
// modifiers: Shift is 0x20000 here but 0x0200 there.
const qlonglong kNone = 65535, shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;

// Primary, Ctrl and Control all map to command, while Super and Mod4 map to control. Letters come
// out in lower case, and an unknown modifier such as Hyper is dropped. F24 keeps its Shift flag
// without a key code, whereas unfinished or key-less text loses its flags too.
TEST(DesktopKeyTexts, gtkAcceleratorsBecomeEntryParameters) {
    const Text cases[] = {
        {"<Shift>Print", {0x2399, 105, shift}},
        {"Print", {0x2399, 105, 0}},
        {"<Primary><Shift>3", {'3', 20, command | shift}},
        {"<Ctrl><Alt>4", {'4', 21, command | option}},
        {"<Control>5", {'5', 23, command}},
        {"<Super>s", {'s', 1, control}},
        {"<Super>S", {'s', 1, control}},
        {"<Mod4><Mod1>minus", {'-', 27, control | option}},
        {"<Alt>F5", {kNone, 96, option}},
        {"<Shift><Super>Page_Down", {0x21DF, 121, shift | control}},
        {"<Primary>space", {' ', 49, command}},
        {"<Hyper>a", {'a', 0, 0}},
        {"<Shift>F20", {kNone, 90, shift}},
        {"<Shift>F24", {kNone, kNone, shift}},
        {"no_such_key", {kNone, kNone, 0}},
        {"<Shift", {kNone, kNone, 0}},
        {"<Shift>", {kNone, kNone, 0}},
        {"", {kNone, kNone, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::desktopkeys::parameters(platform::x11::parseGtkAccelerator(c.text)), c.params) << c.text;
}

TEST(DesktopKeyTexts, plasmaKeysBecomeEntryParameters) {
    auto kde = platform::x11::kdeBindings("/nonexistent/kglobalshortcutsrc", std::nullopt);
    const Text cases[] = {
        {"Shift+Print", {0x2399, 105, shift}},
        {"Meta+Shift+Print", {0x2399, 105, control | shift}},
        {"Ctrl+Shift+3", {'3', 20, command | shift}},
        {"Alt+Return", {0x21A9, 36, option}},
        {"Meta+K", {'k', 40, control}},
        {"none", {kNone, kNone, 0}},
        {"Frobnicate", {kNone, kNone, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::desktopkeys::parameters(kde->parse(c.text)), c.params) << c.text;
}

}  // namespace
