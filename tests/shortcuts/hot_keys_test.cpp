/*
 * Drives HotKeys against a fake service to check registration, failure reporting and callback
 * delivery without a display. apply() registers the stored keys and fills failed(); a press on the
 * fake then runs the matching entry of actions() from the event loop. HotKeys keeps its state
 * globally, so the fixture fills it before each test and clears it afterwards. Escape is grabbed
 * and released apart from the command keys.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_hotkeys.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "support/wait.h"

using Shortcuts::KeyCombo;

namespace {

// Hot keys over the fake service, with the system's screenshot keys in a
// private (empty, so all on) domain.
class HotKeysFake : public testing::Test {
protected:
    // The counter gives each test a domain of its own (test.hotkeys.fake.1, then .2), so keys
    // switched off in one test are on again in the next.
    void SetUp() override {
        static int n = 0;
        SystemKeys::setDomain(QStringLiteral("test.hotkeys.fake.%1").arg(++n));
        SystemKeys::setApplyNow(false);
        platform::setSettings(std::make_shared<platform::MemorySettings>());
        service = std::make_shared<platform::fake::FakeHotKeys>();
        platform::setHotKeyService(service);
        for (uint32_t id = 1; id <= 7; ++id) HotKeys::actions()[id] = [this, id] { ran.push_back(id); };
    }
    // Keys are released while the fake is still installed. The actions must be cleared because
    // their lambdas hold `this`, which is gone after the test.
    void TearDown() override {
        HotKeys::suspend();
        HotKeys::releaseEsc();
        HotKeys::actions().clear();
        HotKeys::failed().clear();
        platform::setHotKeyService(nullptr);
        SystemKeys::setApplyNow(true);
    }
    // Ids start at 1 and the list at 0, so id 6 reads element 5. The result tells whether the fake
    // had the key registered.
    bool pressDefault(uint32_t id) {
        const KeyCombo& k = Shortcuts::actions()[id - 1].def;
        return service->press(k.code, k.mods);
    }

    std::shared_ptr<platform::fake::FakeHotKeys> service;
    std::vector<uint32_t> ran;
};

TEST_F(HotKeysFake, keysOfTheSystemsScreenshotShortcutsFailEvenWhenRegistered) {
    HotKeys::apply();
    // A key shared with an enabled system shortcut counts as failed although its registration went
    // through, as the next line shows.
    EXPECT_EQ(HotKeys::failed(), (std::set<uint32_t>{1, 2, 3}));
    for (uint32_t id = 1; id <= 7; ++id) EXPECT_EQ(service->registrationsOf(id), 1) << id;

    SystemKeys::setEnabled(false);
    // failed() is worked out anew by apply(), so the switch shows only after this call.
    HotKeys::apply();
    EXPECT_TRUE(HotKeys::failed().empty());
}

TEST_F(HotKeysFake, registrationsCarryTheSignatureAndTheStoredKey) {
    Shortcuts::set(6, KeyCombo{40, 0x1900, "K"});
    HotKeys::apply();
    bool found = false;
    for (const auto& [ref, r] : service->registered) {
        // Every registration carries the same signature; the id beside it is the command's number.
        EXPECT_EQ(r.id.signature, 0x4B524E45u);
        if (r.id.id == 6) {
            found = true;
            EXPECT_EQ(r.code, 40u);
            EXPECT_EQ(r.mods, 0x1900u);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(HotKeysFake, aRefusedKeyFailsAndARemovedKeyIsNeitherRegisteredNorFailed) {
    SystemKeys::setEnabled(false);
    // Key code 22 with cmdShift is the default of command 6, which the fake now refuses.
    service->heldElsewhere.insert({22, Shortcuts::cmdShift});
    Shortcuts::set(7, std::nullopt);
    HotKeys::apply();
    EXPECT_EQ(HotKeys::failed(), std::set<uint32_t>{6});
    EXPECT_EQ(service->registrationsOf(6), 0);
    EXPECT_EQ(service->registrationsOf(7), 0);
    // Seven commands, less one refused and one without a key, leave five.
    EXPECT_EQ(service->registered.size(), 5u);
}

TEST_F(HotKeysFake, applyTwiceInstallsTheHandlerOnceAndRegistersEachKeyOnce) {
    HotKeys::apply();
    HotKeys::apply();
    EXPECT_EQ(service->handlersInstalled, 1);
    // A second apply() must replace the first set: seven registrations, not fourteen.
    EXPECT_EQ(service->registered.size(), 7u);
    ASSERT_TRUE(pressDefault(4));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ran.empty(); }));
    // The extra time lets a second, unwanted callback arrive before the exact comparison.
    testsupport::pump(50);
    EXPECT_EQ(ran, std::vector<uint32_t>{4});
}

TEST_F(HotKeysFake, theCallbackRunsOnTheNextTurnOfTheMainLoop) {
    HotKeys::apply();
    ASSERT_TRUE(pressDefault(5));
    // press() has returned but the callback is only queued, so nothing has run yet.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<uint32_t>{5});
}

TEST_F(HotKeysFake, suspendReleasesCommandKeysButNotEscape) {
    HotKeys::apply();
    int escapes = 0;
    HotKeys::grabEsc([&] { ++escapes; });
    HotKeys::suspend();
    EXPECT_FALSE(pressDefault(1));
    // Key code 53 without modifiers is Escape, which suspend() leaves registered.
    EXPECT_TRUE(service->press(53, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return escapes == 1; }));
    HotKeys::apply();
    EXPECT_TRUE(pressDefault(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ran.empty(); }));
}

TEST_F(HotKeysFake, grabEscTwiceReplacesTheCallbackAndReleaseIsHarmlessWithoutAGrab) {
    HotKeys::releaseEsc();
    int first = 0, second = 0;
    HotKeys::grabEsc([&] { ++first; });
    HotKeys::grabEsc([&] { ++second; });
    EXPECT_EQ(service->registrationsOf(HotKeys::escID), 1);
    EXPECT_TRUE(service->press(53, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second == 1; }));
    // The press reached only the newer callback, since grabbing again overwrites the old one.
    EXPECT_EQ(first, 0);
    HotKeys::releaseEsc();
    EXPECT_FALSE(service->press(53, 0));
    // Releasing drops the callback as well as the registration.
    EXPECT_FALSE(HotKeys::actions().count(HotKeys::escID));
}

TEST_F(HotKeysFake, aRefusedEscapeKeepsTheCallbackButNothingReachesIt) {
    service->heldElsewhere.insert({53, 0});
    HotKeys::grabEsc([] {});
    // A refused grab still leaves the callback in actions(), so releaseEsc() is needed to remove
    // it.
    EXPECT_TRUE(HotKeys::actions().count(HotKeys::escID));
    EXPECT_EQ(service->registrationsOf(HotKeys::escID), 0);
    HotKeys::releaseEsc();
    EXPECT_FALSE(HotKeys::actions().count(HotKeys::escID));
}

TEST_F(HotKeysFake, aPressWithoutACallbackDoesNothing) {
    HotKeys::apply();
    HotKeys::actions().erase(3);
    // The key is still registered, so the press is accepted; only the lookup of its callback finds
    // nothing.
    ASSERT_TRUE(pressDefault(3));
    testsupport::pump(50);
    EXPECT_TRUE(ran.empty());
}

}  // namespace
