#pragma once
// The controller in this process over fake desktop services: one screen,
// a capture service that paints a gradient, a clipboard, sounds and hot
// keys that are counted, a workspace that records what it opened, and
// alerts answered by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/app.h"
#include "output/save_folder.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "shortcuts/hot_keys.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "support/wait.h"

namespace apptest {

namespace fake = platform::fake;

class Controller : public testing::Test {
public:
    void SetUp() override {
        qunsetenv("XDG_CURRENT_DESKTOP");  // texts that name the desktop name none
        static int n = 0;
        SystemKeys::setDomain(QStringLiteral("test.app.%1").arg(++n));
        SystemKeys::setApplyNow(false);
        keys = std::make_shared<platform::MemorySettings>();
        platform::setSettings(keys);
        SystemKeys::setEnabled(false);  // a fresh domain has every system key on
        SaveFolder::setHomeForTesting(home.path());
        screens->list = {fake::makeScreen(QRectF(0, 0, 800, 600), 1.0, 1, "main")};
        screens->pointer = {400, 300};
        capture->content.displays = {{1, QRectF(0, 0, 800, 600)}};
        platform::setScreenService(screens);
        platform::setCaptureService(capture);
        platform::setClipboard(clipboard);
        platform::setSounds(sounds);
        platform::setHotKeyService(hotKeys);
        platform::setKeyboardMap(std::make_shared<fake::FakeKeyboardMap>());
        platform::setWorkspace(workspace);
        platform::setLoginItem(login);
    }
    void TearDown() override {
        app.reset();
        HotKeys::suspend();
        HotKeys::actions().clear();
        HotKeys::failed().clear();
        SystemKeys::setApplyNow(true);
        SaveFolder::setHomeForTesting({});
    }

    // A controller after its launch sequence; alerts are recorded and answered with `answer`.
    std::shared_ptr<app::App> launch(int answer = 1) {
        auto a = app::App::create(store);
        a->runAlert = [this, answer](const app::Alert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        a->applicationDidFinishLaunching();
        return a;
    }

    QString saveDir() const { return SaveFolder::standard(); }
    QStringList saved() const { return QDir(saveDir()).entryList(QDir::Files, QDir::Name); }
    QByteArray bytesOf(const QString& name) const {
        QFile f(saveDir() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString itemText(uint32_t id) const {
        for (QAction* item : app->commandItems())
            if (item->data().toUInt() == id) return item->text();
        return "(missing)";
    }

    QTemporaryDir home;
    std::shared_ptr<platform::MemorySettings> keys;
    std::shared_ptr<platform::MemorySettings> store = std::make_shared<platform::MemorySettings>();
    std::shared_ptr<fake::FakeScreens> screens = std::make_shared<fake::FakeScreens>();
    std::shared_ptr<fake::FakeCapture> capture = std::make_shared<fake::FakeCapture>();
    std::shared_ptr<fake::FakeClipboard> clipboard = std::make_shared<fake::FakeClipboard>();
    std::shared_ptr<fake::FakeSounds> sounds = std::make_shared<fake::FakeSounds>();
    std::shared_ptr<fake::FakeHotKeys> hotKeys = std::make_shared<fake::FakeHotKeys>();
    std::shared_ptr<fake::FakeWorkspace> workspace = std::make_shared<fake::FakeWorkspace>();
    std::shared_ptr<fake::FakeLoginItem> login = std::make_shared<fake::FakeLoginItem>();
    std::vector<app::Alert> alerts;
    std::shared_ptr<app::App> app;
};

}  // namespace apptest
