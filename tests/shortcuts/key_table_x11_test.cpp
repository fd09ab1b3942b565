/*
 * Checks, against a live X display, the table that ties virtual key codes to X keycodes. Each test
 * loads the keymap afresh and follows codes to keycodes, keysyms and characters, and in part back
 * again; later tests send Qt key events through the same mapping and switch the layout while a
 * keyboard map is in use. The expected characters assume the US layout, which the layout test puts
 * back when it ends.
 */
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>

#include "shortcuts/key_combo.h"
#include "x_keyboard.h"

using platform::x11::Keymap;

namespace {

class KeyTable : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test touches a null map.
        if (!testsupport::onX11()) GTEST_SKIP() << "needs the X display";
        ASSERT_TRUE(x.ok());
        map = Keymap::load(x.get());
        ASSERT_TRUE(map);
    }
    // Declared before map, so the keyboard connection is still there when the keymap loaded from
    // it is destroyed.
    testsupport::XKeyboard x;
    std::unique_ptr<Keymap> map;
};

// Going there and back also shows that no two positions share an X keycode, since code() can
// return just one of them.
TEST_F(KeyTable, everyPositionHasAKeycodeThatMapsBack) {
    for (const auto& k : platform::keys::table()) {
        const auto kc = map->keycode(k.code);
        ASSERT_TRUE(kc) << k.code << " " << k.xkbName;
        EXPECT_EQ(map->code(*kc), k.code) << k.xkbName;
    }
    EXPECT_FALSE(map->keycode(63));  // the fn key has no X counterpart
}

TEST_F(KeyTable, lettersAndDigitsRoundTripThroughTheKeyboardMap) {
    // Virtual codes of the ANSI letter and number rows.
    const std::pair<uint16_t, char> rows[] = {
        {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},  {34, 'i'},
        {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'}, {15, 'r'},
        {1, 's'},  {17, 't'}, {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},  {29, '0'},
        {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'},
    };
    for (auto [code, ch] : rows) {
        const auto kc = map->keycode(code);
        ASSERT_TRUE(kc) << code;
        EXPECT_EQ(map->keysym(*kc), uint32_t(ch)) << code;  // Latin-1 keysyms are their characters
        EXPECT_EQ(map->unmodifiedText(*kc), QString(QChar(ch))) << code;
        // The way back starts from the character: 'k' is keysym 0x6b, which must lead to the
        // keycode of position 40 again.
        const auto back = map->keycodeForKeysym(uint32_t(ch));
        ASSERT_TRUE(back) << ch;
        EXPECT_EQ(map->code(*back), code) << ch;
    }
}

// The modifier rows carry the same swap as the display names: the command position, 55, gives
// Control_L and the control position, 59, gives Super_L.
TEST_F(KeyTable, namedFunctionAndModifierKeysGiveTheirKeysyms) {
    const std::pair<uint16_t, uint32_t> keys[] = {
        {122, XKB_KEY_F1},  {120, XKB_KEY_F2},  {99, XKB_KEY_F3},  {118, XKB_KEY_F4},   {96, XKB_KEY_F5},
        {97, XKB_KEY_F6},   {98, XKB_KEY_F7},   {100, XKB_KEY_F8}, {101, XKB_KEY_F9},   {109, XKB_KEY_F10},
        {103, XKB_KEY_F11}, {111, XKB_KEY_F12}, {49, XKB_KEY_space}, {36, XKB_KEY_Return}, {48, XKB_KEY_Tab},
        {123, XKB_KEY_Left}, {124, XKB_KEY_Right}, {126, XKB_KEY_Up}, {125, XKB_KEY_Down}, {115, XKB_KEY_Home},
        {119, XKB_KEY_End}, {116, XKB_KEY_Prior}, {121, XKB_KEY_Next}, {53, XKB_KEY_Escape}, {51, XKB_KEY_BackSpace},
        {117, XKB_KEY_Delete}, {55, XKB_KEY_Control_L}, {56, XKB_KEY_Shift_L}, {58, XKB_KEY_Alt_L},
        {59, XKB_KEY_Super_L}, {76, XKB_KEY_KP_Enter},
    };
    for (auto [code, sym] : keys) {
        const auto kc = map->keycode(code);
        ASSERT_TRUE(kc) << code;
        EXPECT_EQ(map->keysym(*kc), sym) << code;
    }
    for (const auto& named : Shortcuts::named()) EXPECT_TRUE(map->keycode(uint16_t(named.code))) << named.code;
}

TEST_F(KeyTable, modifiersMeetTheirXBits) {
    // X leaves Mod1 to Mod5 without fixed meanings, so the bits for Alt, Super and Num Lock are
    // read from the keymap. Control and Shift have masks of their own.
    const auto bits = map->modifierBits();
    EXPECT_EQ(bits.alt, XCB_MOD_MASK_1);
    EXPECT_EQ(bits.super, XCB_MOD_MASK_4);
    EXPECT_EQ(bits.numLock, XCB_MOD_MASK_2);
    namespace M = platform::HotKeyMods;
    EXPECT_EQ(map->xMask(M::command | M::shift), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(map->xMask(M::option | M::control), XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
}

TEST_F(KeyTable, aQtKeyEventBecomesAKeyPressByItsNativeKey) {
    platform::setKeyboardMap(std::make_shared<platform::x11::X11KeyboardMap>());
    // Built as a real X event would be: the scan code is the X keycode of position 40, and the
    // native modifiers are Control and Mod4. These have to come out as command and control, in
    // that order.
    const QKeyEvent native(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier,
                           *map->keycode(40), 'k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4);
    const auto press = platform::keyPress(native);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->code, 40);
    EXPECT_EQ(press->flags, platform::EventFlags::command | platform::EventFlags::control);
    EXPECT_EQ(press->chars, QString("k"));
    EXPECT_EQ(Shortcuts::KeyCombo::from(press->code, press->flags, press->chars)->display(), QString("Super+Ctrl+K"));

    // Synthetic events carry no native key: their Qt key names the position.
    const auto synthetic = platform::keyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_4, Qt::ShiftModifier | Qt::ControlModifier));
    ASSERT_TRUE(synthetic);
    EXPECT_EQ(synthetic->code, 21);
    // The character is the one typed without modifiers, 4 and not $, although Shift is held.
    EXPECT_EQ(synthetic->chars, QString("4"));
    // Takes out the map installed at the start, so that it does not outlast this test.
    platform::setKeyboardMap(nullptr);
}

// Changes the display's layout for the length of one test.
class Layout {
public:
    explicit Layout(const char* name) { ok_ = run(name); }
    // Sets us by name instead of restoring what was there before, as the tables above expect that
    // layout.
    ~Layout() { run("us"); }
    bool ok() const { return ok_; }

private:
    static bool run(const char* layout) {
        // execute waits for the program and returns its exit code, or a negative number if it
        // could not start or crashed, so 0 alone means the layout is set.
        return QProcess::execute("setxkbmap", {"-display", qEnvironmentVariable("DISPLAY"), layout}) == 0;
    }
    bool ok_;
};

TEST_F(KeyTable, theCharacterFollowsTheCurrentLayout) {
    if (QStandardPaths::findExecutable("setxkbmap").isEmpty()) GTEST_SKIP() << "setxkbmap is not installed";
    // Made once, before the layout changes, and used throughout: it has to notice both switches
    // itself. The inner block ends the German layout, so the last check sees y at position 16
    // again.
    platform::x11::X11KeyboardMap keyboard;
    {
        Layout german("de");
        ASSERT_TRUE(german.ok());
        // QWERTZ: the Y position types z; the position code stays the same.
        EXPECT_EQ(keyboard.unmodifiedText(16), QString("z"));
        EXPECT_EQ(keyboard.unmodifiedText(6), QString("y"));
        EXPECT_EQ(Shortcuts::KeyCombo::from(16, platform::EventFlags::command, keyboard.unmodifiedText(16))->display(),
                  QString("Ctrl+Z"));
        EXPECT_EQ(keyboard.unmodifiedText(41), QString::fromUtf8("ö"));
    }
    EXPECT_EQ(keyboard.unmodifiedText(16), QString("y"));
}

}  // namespace
