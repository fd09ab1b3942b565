#pragma once
// What the recorder field and the settings window see in a test: keys in a
// private store, the desktop's screenshot keys off in a private domain, hot
// keys and sounds faked, the real keyboard map of the test display, and
// XTest for key presses and clicks.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include "output/preview/x_input.h"
#include "output/save_folder.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_services.h"
#include "platform/x11/keymap_x11.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "shortcuts/x_keyboard.h"
#include "support/wait.h"

namespace settingstest {

namespace Mods = platform::HotKeyMods;
using Shortcuts::KeyCombo;

class OnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::onX11()) GTEST_SKIP() << "needs the X display";
        static int n = 0;
        SystemKeys::setDomain(QStringLiteral("test.settings.%1").arg(++n));
        SystemKeys::setApplyNow(false);
        platform::setSettings(std::make_shared<platform::MemorySettings>());
        SystemKeys::setEnabled(false);
        SaveFolder::setHomeForTesting(home.path());
        platform::setHotKeyService(hotKeys);
        platform::setSounds(sounds);
        platform::setKeyboardMap(std::make_shared<platform::x11::X11KeyboardMap>());
        for (uint32_t id = 1; id <= 7; ++id) HotKeys::actions()[id] = [this, id] { ran.push_back(id); };
        HotKeys::apply();
        ASSERT_TRUE(keyboard.ok());
    }
    void TearDown() override {
        if (!testsupport::onX11()) return;
        HotKeys::suspend();
        HotKeys::actions().clear();
        HotKeys::failed().clear();
        SystemKeys::setApplyNow(true);
    }

    // Shows `w` and waits until it has the keyboard focus on the server.
    bool focus(QWidget& w) {
        w.show();
        w.raise();
        w.activateWindow();
        return testsupport::waitUntil([&] { return w.isActiveWindow() && pointer.focus() == xcb_window_t(w.winId()); });
    }
    void click(QWidget* w) { pointer.click(w->mapToGlobal(w->rect().center())); }
    void tap(uint16_t code, uint32_t mods = 0) { keyboard.tap(code, mods); }
    // Number of command keys the hot-key service holds now.
    size_t registered() const { return hotKeys->registered.size(); }
    static QString shown(uint32_t id) {
        const auto k = Shortcuts::combo(id);
        return k ? k->display() : QStringLiteral("なし");
    }

    QTemporaryDir home;
    std::shared_ptr<platform::fake::FakeHotKeys> hotKeys = std::make_shared<platform::fake::FakeHotKeys>();
    std::shared_ptr<platform::fake::FakeSounds> sounds = std::make_shared<platform::fake::FakeSounds>();
    testsupport::XKeyboard keyboard;
    xinput::Display pointer;
    std::vector<uint32_t> ran;
};

}  // namespace settingstest
