/*
 * Checks HotKeys with real key grabs on an X display, using simulated key taps and rival clients.
 * A tap travels through the X server to the one shared service and on to the callback, which
 * records the command's id in `ran`. Further XKeyboard clients try to grab the same keys, which
 * shows whether a grab is held or free. Without an X display the tests are skipped.
 */
#include <gtest/gtest.h>

#include "platform/x11/hotkeys_x11.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "support/wait.h"
#include "x_keyboard.h"

using Shortcuts::KeyCombo;

namespace {

// X's own modifier bits, as grab() takes them; tap() takes HotKeyMods values instead. The command
// modifier of the default keys arrives as Control on X.
const uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

// The real grabs of the test display. The system's screenshot keys are
// switched off in a private domain unless a test turns them on.
class HotKeysX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::onX11()) GTEST_SKIP() << "needs the X display";
        static int n = 0;
        SystemKeys::setDomain(QStringLiteral("test.hotkeys.x11.%1").arg(++n));
        SystemKeys::setApplyNow(false);
        platform::setSettings(std::make_shared<platform::MemorySettings>());
        // This comes after the private settings store is set, so that switching writes there and
        // not to another test's store.
        SystemKeys::setEnabled(false);
        platform::setHotKeyService(service());
        for (uint32_t id = 1; id <= 7; ++id) HotKeys::actions()[id] = [this, id] { ran.push_back(id); };
        ASSERT_TRUE(x.ok());
    }
    void TearDown() override {
        // TearDown runs even when SetUp has skipped the test, so the display is checked again.
        if (!testsupport::onX11()) return;
        HotKeys::suspend();
        HotKeys::releaseEsc();
        HotKeys::actions().clear();
        HotKeys::failed().clear();
        SystemKeys::setApplyNow(true);
    }
    // One service for the whole program, as in the product.
    static std::shared_ptr<platform::x11::X11HotKeys> service() {
        // Created on the first call, which SetUp makes only after finding a display. It outlives
        // each test, so TearDown must release the grabs itself.
        static auto s = std::make_shared<platform::x11::X11HotKeys>();
        return s;
    }
    void tapDefault(uint32_t id) {
        const KeyCombo& k = Shortcuts::actions()[id - 1].def;
        x.tap(uint16_t(k.code), k.mods);
    }
    // Waits for the first callback, then 100 ms more so that a duplicate would show. It does not
    // clear `ran`, so a test that taps again has to do that itself.
    bool ranOnce(uint32_t id) {
        if (!testsupport::waitUntil([&] { return !ran.empty(); })) return false;
        testsupport::pump(100);
        return ran == std::vector<uint32_t>{id};
    }
    // Nothing can signal an event that doesn't come, so this waits a fixed 300 ms. `ran` must be
    // empty beforehand.
    void expectNothingRuns() {
        testsupport::pump(300);
        EXPECT_TRUE(ran.empty());
    }

    testsupport::XKeyboard x;
    std::vector<uint32_t> ran;
};

TEST_F(HotKeysX11, aPressReachesItsCallbackUntilSuspendAndAgainAfterApply) {
    HotKeys::apply();
    EXPECT_TRUE(HotKeys::failed().empty());
    tapDefault(6);
    ASSERT_TRUE(ranOnce(6));
    // Without this the id recorded above would fail expectNothingRuns().
    ran.clear();

    HotKeys::suspend();
    tapDefault(6);
    expectNothingRuns();

    HotKeys::apply();
    tapDefault(6);
    EXPECT_TRUE(ranOnce(6));
}

TEST_F(HotKeysX11, aStoredKeyOfTheUsersOwnIsGrabbed) {
    // Option and control on a different key show that the stored combination is grabbed, not the
    // default.
    Shortcuts::set(3, KeyCombo{40, platform::HotKeyMods::option | platform::HotKeyMods::control, "K"});
    HotKeys::apply();
    x.tap(40, platform::HotKeyMods::option | platform::HotKeyMods::control);
    EXPECT_TRUE(ranOnce(3));
}

TEST_F(HotKeysX11, keysWorkWithCapsLockAndNumLockOn) {
    HotKeys::apply();
    // X matches a grab against the exact modifier state, lock bits included, so a key needs
    // further grabs to work while a lock is on.
    x.tap(57, 0);  // Caps Lock
    x.tap(71, 0);  // Num Lock
    tapDefault(7);
    // The result is kept and checked last, so both locks are switched back before the test can
    // fail.
    const bool reached = ranOnce(7);
    x.tap(57, 0);
    x.tap(71, 0);
    EXPECT_TRUE(reached);
}

TEST_F(HotKeysX11, aKeyGrabbedByAnotherClientLandsInFailed) {
    {
        testsupport::XKeyboard other;
        // X refuses a grab of a key and modifier pair that another client already holds.
        ASSERT_TRUE(other.grab(22, ctrlShift));
        HotKeys::apply();
        EXPECT_EQ(HotKeys::failed(), std::set<uint32_t>{6});
        tapDefault(6);
        expectNothingRuns();
    }
    {
        // Only one lock variant held elsewhere: still not ours, and the
        // variants we did get are given back.
        testsupport::XKeyboard other;
        ASSERT_TRUE(other.grab(22, ctrlShift | XCB_MOD_MASK_LOCK));
        HotKeys::apply();
        EXPECT_EQ(HotKeys::failed(), std::set<uint32_t>{6});
        testsupport::XKeyboard third;
        // This grab succeeds only if apply() gave back the plain variant after losing the Caps
        // Lock one.
        EXPECT_TRUE(third.grab(22, ctrlShift));
    }
    // Once the other client is gone the key is ours again.
    HotKeys::apply();
    EXPECT_TRUE(HotKeys::failed().empty());
}

TEST_F(HotKeysX11, aKeyWithoutAnXKeycodeFails) {
    // Key code 63 has no X keycode to grab, so the command must be reported as failed.
    Shortcuts::set(5, KeyCombo{63, Shortcuts::cmdShift, "?"});
    HotKeys::apply();
    EXPECT_EQ(HotKeys::failed(), std::set<uint32_t>{5});
}

TEST_F(HotKeysX11, enabledSystemScreenshotKeysFailThoughTheirGrabSucceeds) {
    SystemKeys::setEnabled(true);
    HotKeys::apply();
    EXPECT_EQ(HotKeys::failed(), (std::set<uint32_t>{1, 2, 3}));
    tapDefault(1);
    // Failing here is a report of the clash, not a missing grab: the tap still runs the command.
    EXPECT_TRUE(ranOnce(1));
}

TEST_F(HotKeysX11, applyTwiceLeavesOneRegistrationPerKey) {
    HotKeys::apply();
    HotKeys::apply();
    tapDefault(4);
    ASSERT_TRUE(ranOnce(4));
    // One suspend frees every key: nothing of an earlier apply was left behind.
    HotKeys::suspend();
    testsupport::XKeyboard other;
    // X would refuse these grabs if a second apply() had left an extra one that suspend() no
    // longer knew of.
    for (const auto& a : Shortcuts::actions()) EXPECT_TRUE(other.grab(uint16_t(a.def.code), ctrlShift)) << a.id;
}

TEST_F(HotKeysX11, grabEscTwiceReplacesTheCallback) {
    int first = 0, second = 0;
    HotKeys::grabEsc([&] { ++first; });
    HotKeys::grabEsc([&] { ++second; });
    x.tap(53, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return second == 1; }));
    // Time for the replaced callback to run as well, if it were still connected.
    testsupport::pump(100);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    HotKeys::releaseEsc();
    x.tap(53, 0);
    testsupport::pump(300);
    EXPECT_EQ(second, 1);
    testsupport::XKeyboard other;
    // Another client can take Escape now, so the grab itself is gone and not just the callback.
    EXPECT_TRUE(other.grab(53, 0));
}

TEST_F(HotKeysX11, suspendLeavesEscapeGrabbed) {
    int escapes = 0;
    HotKeys::apply();
    HotKeys::grabEsc([&] { ++escapes; });
    HotKeys::suspend();
    x.tap(53, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return escapes == 1; }));
}

TEST_F(HotKeysX11, aCommandWithoutAKeyIsNeitherRegisteredNorFailed) {
    Shortcuts::set(7, std::nullopt);
    HotKeys::apply();
    EXPECT_TRUE(HotKeys::failed().empty());
    testsupport::XKeyboard other;
    // The grab succeeds, so apply() left nothing on this key.
    EXPECT_TRUE(other.grab(26, ctrlShift));
}

}  // namespace
