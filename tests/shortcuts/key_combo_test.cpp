/*
 * Checks a shortcut on its way from a raw key press to the forms shown and stored. KeyCombo::from
 * turns a press into a combo or refuses it; the other tests build combos directly and compare
 * their menu key, Qt sequence, display text and JSON with tables of expected values. Building them
 * directly also covers combos that from would refuse, such as command-escape.
 */
#include <gtest/gtest.h>

#include "shortcuts/key_combo.h"

using Shortcuts::KeyCombo;
using Shortcuts::MenuKey;
namespace F = platform::EventFlags;
namespace M = platform::HotKeyMods;

namespace {

// One key press and what from should make of it. Rows that expect a refusal leave mods at 0, since
// nothing compares it then.
struct FromCase {
    const char* what;
    uint16_t code;
    uint64_t flags;
    std::optional<QString> chars;
    std::optional<QString> display;  // none: the press is refused
    uint32_t mods = 0;
};

class KeyComboFrom : public testing::TestWithParam<FromCase> {};

TEST_P(KeyComboFrom, acceptsOnlyShortcutsWithAPrintableCharacter) {
    const FromCase& c = GetParam();
    const auto combo = KeyCombo::from(c.code, c.flags, c.chars);
    if (!c.display) {
        EXPECT_FALSE(combo) << c.what;
        return;
    }
    // Stops here on a refusal, because the checks below dereference the combo.
    ASSERT_TRUE(combo) << c.what;
    EXPECT_EQ(combo->display(), *c.display) << c.what;
    EXPECT_EQ(combo->mods, c.mods) << c.what;
    EXPECT_EQ(combo->code, c.code) << c.what;
}

// Flag bits outside the four modifiers. One row mixes them with command and shift and expects just
// those two in mods, so a press under caps lock equals the same press without it.
const uint64_t capsLock = 0x10000, numericPad = 0x200000, function = 0x800000;

// A named key is accepted by its code before its characters count: code 122 with \x10 gives
// Ctrl+F1 and code 36 with \r gives Ctrl+Enter, though both are control characters. Codes 53 and
// 51 are refused for theirs, even though display() has names for them. A letter needs a modifier
// other than shift, while F5 needs none. Missing and empty characters are separate rows, as the
// optional can be set and still hold an empty string.
INSTANTIATE_TEST_SUITE_P(
    Presses, KeyComboFrom,
    testing::Values(
        FromCase{"a letter without modifiers", 40, 0, "k", std::nullopt},
        FromCase{"F5 alone, no characters", 96, 0, std::nullopt, "F5"},
        FromCase{"F-key name wins over the characters", 122, F::command, "\x10", "Ctrl+F1", M::command},
        FromCase{"shift alone does not count", 40, F::shift, "k", std::nullopt},
        FromCase{"shift-option letter", 40, F::shift | F::option, "k", "Alt+Shift+K", M::shift | M::option},
        FromCase{"command-escape: a control character", 53, F::command, "\x1b", std::nullopt},
        FromCase{"command-delete: a control character", 51, F::command, "\x7f", std::nullopt},
        FromCase{"command-return is named Enter", 36, F::command, "\r", "Ctrl+Enter", M::command},
        FromCase{"option-tab is named Tab", 48, F::option, "\t", "Alt+Tab", M::option},
        FromCase{"control-space", 49, F::control, " ", "Super+Space", M::control},
        FromCase{"all four modifiers in display order", 21, F::control | F::option | F::shift | F::command, "4",
                 "Super+Ctrl+Alt+Shift+4", M::control | M::option | M::shift | M::command},
        FromCase{"caps lock, numeric pad and function bits are ignored", 20,
                 F::command | F::shift | capsLock | numericPad | function, "3", "Ctrl+Shift+3",
                 M::command | M::shift},
        FromCase{"absent characters", 40, F::command, std::nullopt, std::nullopt},
        FromCase{"empty characters", 40, F::command, QString(), std::nullopt},
        FromCase{"a format character (zero-width joiner)", 40, F::command, QString(QChar(0x200D)), std::nullopt},
        FromCase{"a character of another script is kept", 40, F::command, QString::fromUtf8("の"),
                 QString::fromUtf8("Ctrl+の"), M::command},
        FromCase{"lower-case becomes upper-case beyond ASCII", 41, F::option, QString::fromUtf8("ö"),
                 QString::fromUtf8("Alt+Ö"), M::option}));

struct MenuCase {
    KeyCombo combo;
    MenuKey menu;
    QKeySequence sequence;
};

// Modifiers change names on the way to Qt: command becomes Qt::CTRL, control Qt::META and option
// Qt::ALT. The menu character can differ from the stored one: K with shift and command becomes a
// lower-case k with the shift flag kept, ⇥ becomes a tab, and F3 becomes the private-use character
// 0xF706.
TEST(KeyComboMenu, menuKeyAndItsQtSequence) {
    const MenuCase cases[] = {
        {{21, M::shift | M::command, "4"}, {"4", F::shift | F::command}, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_4)},
        {{99, M::command, "F3"}, {QString(QChar(0xF706)), F::command}, QKeySequence(Qt::CTRL | Qt::Key_F3)},
        {{49, M::command, "Space"}, {" ", F::command}, QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {{40, M::shift | M::command, "K"}, {"k", F::shift | F::command}, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_K)},
        {{48, M::option, QString::fromUtf8("⇥")}, {"\t", F::option}, QKeySequence(Qt::ALT | Qt::Key_Tab)},
        {{36, M::control, QString::fromUtf8("↩")}, {"\r", F::control}, QKeySequence(Qt::META | Qt::Key_Return)},
        {{121, M::command, QString::fromUtf8("⇟")}, {QString(QChar(0xF72D)), F::command},
         QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {{123, M::option | M::shift, QString::fromUtf8("←")}, {QString(QChar(0xF702)), F::option | F::shift},
         QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.menuKey(), c.menu) << qPrintable(c.combo.display());
        EXPECT_EQ(c.combo.menuSequence(), c.sequence) << qPrintable(c.combo.display());
    }
}

// Each combo stores the character x, so a sequence built from the character instead of the key
// code would come out as Ctrl+X and fail.
TEST(KeyComboMenu, everyMenuKeyCharacterBecomesItsQtKey) {
    const std::pair<uint32_t, Qt::Key> expected[] = {
        {122, Qt::Key_F1},  {120, Qt::Key_F2},  {99, Qt::Key_F3},     {118, Qt::Key_F4},     {96, Qt::Key_F5},
        {97, Qt::Key_F6},   {98, Qt::Key_F7},   {100, Qt::Key_F8},    {101, Qt::Key_F9},     {109, Qt::Key_F10},
        {103, Qt::Key_F11}, {111, Qt::Key_F12}, {123, Qt::Key_Left},  {124, Qt::Key_Right},  {126, Qt::Key_Up},
        {125, Qt::Key_Down}, {115, Qt::Key_Home}, {119, Qt::Key_End}, {116, Qt::Key_PageUp}, {121, Qt::Key_PageDown},
    };
    // The loop walks just this table, so the size check is what catches a key added to
    // menuKeyChars() without a row here.
    ASSERT_EQ(Shortcuts::menuKeyChars().size(), std::size(expected));
    for (auto [code, key] : expected) {
        const KeyCombo combo{code, M::command, "x"};
        EXPECT_EQ(combo.menuSequence(), QKeySequence(Qt::CTRL | key)) << code;
    }
}

// The one display form: modifiers as Linux desktops order them (Super, Ctrl,
// Alt, Shift), keys by the names printed on a PC keyboard. The stored
// character only names keys that have no name of their own.
TEST(KeyComboDisplay, pcNamesInLinuxOrder) {
    struct Case {
        KeyCombo combo;
        const char* shown;
    };
    // Rows that share a character show that the code picks the name: 21 with 4 is Ctrl+4 but 86
    // with 4 is Ctrl+Num 4, and 36 and 76 both store ↩ yet read Enter and Num Enter. Code 40 has
    // no name of its own, so there the stored character is shown.
    const Case cases[] = {
        {{21, M::command, "4"}, "Ctrl+4"},
        {{21, M::shift, "4"}, "Shift+4"},
        {{21, M::option, "4"}, "Alt+4"},
        {{21, M::control, "4"}, "Super+4"},
        {{21, M::shift | M::command, "4"}, "Ctrl+Shift+4"},
        {{40, M::control | M::option, "K"}, "Super+Alt+K"},
        {{40, M::option | M::command, "K"}, "Ctrl+Alt+K"},
        {{40, M::control | M::command, "K"}, "Super+Ctrl+K"},
        {{20, M::control | M::shift | M::command, "3"}, "Super+Ctrl+Shift+3"},
        {{21, M::control | M::option | M::shift | M::command, "4"}, "Super+Ctrl+Alt+Shift+4"},
        {{0, M::command, "A"}, "Ctrl+A"},
        {{29, M::command, "0"}, "Ctrl+0"},
        {{27, M::command, "-"}, "Ctrl+-"},
        {{96, 0, "F5"}, "F5"},
        {{122, M::shift, "F1"}, "Shift+F1"},
        {{111, M::command, "F12"}, "Ctrl+F12"},
        {{105, M::shift, QString::fromUtf8("⎙")}, "Shift+Print"},
        {{105, 0, QString::fromUtf8("⎙")}, "Print"},
        {{49, M::command, "Space"}, "Ctrl+Space"},
        {{36, M::command, QString::fromUtf8("↩")}, "Ctrl+Enter"},
        {{48, M::option, QString::fromUtf8("⇥")}, "Alt+Tab"},
        {{53, M::command, QString::fromUtf8("⎋")}, "Ctrl+Esc"},
        {{51, M::command, QString::fromUtf8("⌫")}, "Ctrl+Backspace"},
        {{117, M::command, QString::fromUtf8("⌦")}, "Ctrl+Delete"},
        {{123, M::option | M::shift, QString::fromUtf8("←")}, "Alt+Shift+Left"},
        {{124, M::command, QString::fromUtf8("→")}, "Ctrl+Right"},
        {{126, M::command, QString::fromUtf8("↑")}, "Ctrl+Up"},
        {{125, M::command, QString::fromUtf8("↓")}, "Ctrl+Down"},
        {{115, M::command, QString::fromUtf8("↖")}, "Ctrl+Home"},
        {{119, M::command, QString::fromUtf8("↘")}, "Ctrl+End"},
        {{116, M::command, QString::fromUtf8("⇞")}, "Ctrl+Page Up"},
        {{121, M::command, QString::fromUtf8("⇟")}, "Ctrl+Page Down"},
        {{86, M::command, "4"}, "Ctrl+Num 4"},
        {{82, M::option, "0"}, "Alt+Num 0"},
        {{92, M::command | M::shift, "9"}, "Ctrl+Shift+Num 9"},
        {{67, M::command, "*"}, "Ctrl+Num *"},
        {{69, M::command, "+"}, "Ctrl+Num +"},
        {{78, M::command, "-"}, "Ctrl+Num -"},
        {{75, M::command, "/"}, "Ctrl+Num /"},
        {{65, M::command, "."}, "Ctrl+Num ."},
        {{76, M::command, QString::fromUtf8("↩")}, "Ctrl+Num Enter"},
        {{40, M::command, QString::fromUtf8("の")}, "Ctrl+の"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.display(), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(Shortcuts::menuText(c.combo), c.combo.display()) << c.shown;
    }
}

TEST(KeyComboStoredForm, roundTripsAndMatchesTheDocumentedShape) {
    // 768 is 0x300, shift and command together; 0x1900 is control, option and command. 0xFFFFFFFF
    // is the largest code that fits 32 bits and must survive the trip through a JSON number.
    const KeyCombo combos[] = {{21, 768, "4"}, {96, 0, "F5"}, {36, 0x1900, QString::fromUtf8("↩")}, {0xFFFFFFFF, 0, "?"}};
    for (const auto& c : combos) EXPECT_EQ(KeyCombo::decode(c.encode()), c) << qPrintable(c.display());
    // Fixed text beside the round trips: encode and decode could rename a member together and
    // still agree, but would then fail to read this. The second line reorders the members, as
    // their order carries no meaning.
    EXPECT_EQ(KeyCombo::decode(R"({"code":21,"mods":768,"char":"4"})"), (KeyCombo{21, 768, "4"}));
    EXPECT_EQ(KeyCombo::decode(R"({"char":"4","mods":768,"code":21})"), (KeyCombo{21, 768, "4"}));
}

TEST(KeyComboStoredForm, malformedObjectsDoNotDecode) {
    // All three members are required, each with its own JSON type. The range rows guard against a
    // silent cast: 4294967296 is 2^32 and would wrap to code 0, -1 would become 0xFFFFFFFF, and
    // 21.5 would be cut to 21.
    const char* bad[] = {
        R"({"code":21,"mods":768})",
        R"({"code":21,"char":"4"})",
        R"({"mods":768,"char":"4"})",
        R"({"code":"21","mods":768,"char":"4"})",
        R"({"code":21,"mods":768,"char":4})",
        R"({"code":21.5,"mods":768,"char":"4"})",
        R"({"code":-1,"mods":768,"char":"4"})",
        R"({"code":4294967296,"mods":768,"char":"4"})",
        R"([21,768,"4"])",
        "not json",
        "",
    };
    for (const char* json : bad) EXPECT_FALSE(KeyCombo::decode(json)) << json;
}

}  // namespace

