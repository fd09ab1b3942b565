// The controller's launch, menu and still captures over fake services.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_fixture.h"
#include "capture/region_picker.h"
#include "kit/toast.h"
#include "shortcuts/ui/settings_window.h"

namespace apptest {
namespace {

namespace Mods = platform::HotKeyMods;
using Shortcuts::KeyCombo;

TEST_F(Controller, PermissionAlertAtLaunchOnceEverWhateverTheAnswer) {
    // Both controllers below share the fixture's `store`, so the second launch finds the answer
    // that the first one left there. Answers are button indexes: 0 is "設定を開く", 1 is "あとで".
    capture->granted = false;
    app = launch(/*answer: 設定を開く*/ 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "画面収録の許可");
    EXPECT_EQ(alerts[0].informative, "この画面では画面の取り込みが許可されていません。");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"設定を開く", "あとで"}));
    EXPECT_EQ(workspace->settingsOpened, std::vector{platform::SettingsPage::screenCapture});
    EXPECT_TRUE(store->value("askedPermission").toBool());

    // The new controller goes through its whole launch before the assignment releases the old one,
    // so the two exist side by side for a moment.
    app = launch();  // the next start, permission still missing
    EXPECT_EQ(alerts.size(), 1u);
    // At a command the alert comes again: the stored answer only silences launch.
    app->captureScreen();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].message, "画面収録の許可");
    EXPECT_EQ(app->shooting(), 0);
    EXPECT_EQ(workspace->settingsOpened.size(), 1u) << "あとで opens nothing";
}

TEST_F(Controller, ACommandKeyPressedWhileTheAlertWaitsOpensNoSecondAlert) {
    capture->granted = false;
    app = launch();
    // The launch has already put up its own permission alert, so the checks below count from here
    // and not from zero.
    const size_t before = alerts.size();
    // The modal alert's loop runs the hot keys: the same command again, twice.
    app->runAlert = [this](const app::Alert& alert) {
        // Were the nested commands not refused, each would enter this same function again and the
        // test would recurse without end.
        alerts.push_back(alert);
        EXPECT_TRUE(app->alerting());
        app->captureScreen();
        app->captureScreen();
        return 1;
    };
    app->captureScreen();
    EXPECT_EQ(alerts.size(), before + 1);
    EXPECT_FALSE(app->alerting());
    // The re-entering answer is still installed, so this call also presses the command twice more
    // and must still add just one alert.
    app->captureScreen();  // answered: the next key asks again
    EXPECT_EQ(alerts.size(), before + 2);
}

TEST_F(Controller, NoPermissionAlertWhenGranted) {
    app = launch();
    EXPECT_TRUE(alerts.empty());
    // Without an alert the entry stays unwritten, so the single question at launch is not used up
    // while the permission is there.
    EXPECT_FALSE(store->contains("askedPermission"));
}

TEST_F(Controller, SystemKeysQuestionListsTheClashingKeysOnceAndKeepIsKept) {
    // SetUp switched the system's keys off. They have to be on again before the launch, because
    // that is when the question is asked.
    SystemKeys::setEnabled(true);
    app = launch(/*このまま*/ 1);
    ASSERT_EQ(alerts.size(), 1u);
    // The desktop's own name where we know it (the test run names none).
    EXPECT_EQ(alerts[0].message, "デスクトップ標準のスクショのキーを止めますか？");
    // Built from the stored keys, so the test follows the default table. Matching the beginning as
    // a whole means that a key listed twice, or in another order, fails.
    const QString listed = Shortcuts::combo(1)->display() + "・" + Shortcuts::combo(2)->display() + "・" +
                           Shortcuts::combo(3)->display() + " を デスクトップ標準が使っています。";
    EXPECT_TRUE(alerts[0].informative.startsWith(listed)) << alerts[0].informative.toStdString();
    EXPECT_EQ(alerts[0].buttons, (QStringList{"止める", "このまま"}));
    EXPECT_TRUE(SystemKeys::anyEnabled());
    EXPECT_EQ(itemText(1), "範囲  ⚠︎") << "a key the desktop also uses is marked";
    EXPECT_EQ(itemText(4), "ウィンドウ\t" + Shortcuts::menuText(*Shortcuts::combo(4)));

    // The system's keys are still on, so the reason for asking remains and only the remembered
    // answer keeps the alert away. Were it asked, 0 would stop the keys.
    app = launch(0);
    EXPECT_EQ(alerts.size(), 1u) << "asked once, ever";
}

TEST_F(Controller, StoppingTheSystemKeysGivesTheKeysBackToTheMenu) {
    SystemKeys::setEnabled(true);
    app = launch(/*止める*/ 0);
    ASSERT_EQ(alerts.size(), 1u);
    // Same start as the test before with the other answer: there command 1 ended with the warning
    // mark, here it must have its key text again, so the menu is brought up to date after the keys
    // are switched off.
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_TRUE(HotKeys::failed().empty());
    EXPECT_EQ(itemText(1), "範囲\t" + Shortcuts::menuText(*Shortcuts::combo(1)));
}

TEST_F(Controller, MenuHoldsTheCommandsInTableOrderThenFolderSettingsQuit) {
    app = launch();
    QStringList titles;
    // An item's text is its name, a tab and its key. The section before the first tab drops the
    // key, and a text without a tab comes back whole.
    for (QAction* a : app->menu()->actions()) titles << (a->isSeparator() ? "-" : a->text().section('\t', 0, 0));
    EXPECT_EQ(titles, (QStringList{"範囲", "全画面", "スクロール", "ウィンドウ", "文字を読む", "録画", "注釈", "-", "保存先",
                                   "設定…", "-", "終了"}));
    for (QAction* a : app->menu()->actions())
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->text().toStdString();
    EXPECT_EQ(hotKeys->registered.size(), 7u);
}

// The keys shown beside "設定…" and "終了" work while the menu is open.
TEST_F(Controller, TheOpenMenuTakesTheKeysItShowsForSettings) {
    app = launch();
    // popup() returns at once, where exec() would wait for the menu to close and leave no chance
    // to send it keys.
    app->menu()->popup(QPoint(200, 200));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->menu()->isVisible(); }));
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, ",");
    QCoreApplication::sendEvent(app->menu(), &plain);
    // Gives a wrongly opened window time to appear; checked at once, the next line could pass too
    // early. settings() is null until the window is first asked for.
    testsupport::pump(50);
    EXPECT_FALSE(app->settings()) << "a comma alone is no key of the menu";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, ",");
    QCoreApplication::sendEvent(app->menu(), &press);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->settings() && app->settings()->window()->isVisible(); }));
    EXPECT_FALSE(app->menu()->isVisible());
    app->settings()->window()->hide();
}

TEST(TrayMenuPlace, BesideTheIconNeverOverItAndAtThePointerWithoutIt) {
    const QSize menu(220, 300);
    // First case: from x 1880 a menu 220 wide would end at 2100, past the screen's 1920, so it
    // moves left to 1700 and hangs below the icon at 24. Second: from the icon down, 300 more
    // would pass 1080, so it stands above at 1056 - 300 = 756. Third: an empty icon rectangle
    // leaves the pointer, where the menu fits unmoved.
    struct Case { const char* name; QRect icon; QPoint want; } cases[] = {
        {"top panel, right end", {1880, 0, 24, 24}, {1920 - 220, 24}},
        {"bottom panel", {600, 1056, 24, 24}, {600, 1056 - 300}},
        {"no place known", {}, {777, 333}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::menuPlace(c.icon, menu, {777, 333}, QRect(0, 0, 1920, 1080)), c.want) << c.name;
}

TEST_F(Controller, MenuKeysFollowTheStoredKeysNoneAndRefused) {
    // Both changes come before the launch, since the launch registers the keys: one command is
    // refused by the service, another has no key to register.
    hotKeys->heldElsewhere.insert({Shortcuts::combo(5)->code, Shortcuts::combo(5)->mods});
    Shortcuts::set(2, std::nullopt);
    app = launch();
    // The items are in table order, so command `id` sits at index id - 1.
    QAction* area = app->commandItems()[0];
    EXPECT_EQ(area->text(), "範囲\t" + Shortcuts::menuText(*Shortcuts::combo(1)));
    EXPECT_EQ(area->shortcut(), Shortcuts::combo(1)->menuSequence());
    EXPECT_EQ(itemText(2), "全画面") << "no key: no key text and no warning";
    EXPECT_TRUE(app->commandItems()[1]->shortcut().isEmpty());
    EXPECT_EQ(itemText(5), "文字を読む  ⚠︎") << "a refused key is marked and not shown";
    EXPECT_TRUE(app->commandItems()[4]->shortcut().isEmpty());

    // Changed behind the menu's back (as the settings window does): shown when the menu opens.
    const KeyCombo changed{29, Mods::command | Mods::option, "0"};
    Shortcuts::set(1, changed);
    // Storing a key tells the menu nothing; the signal, sent by hand in place of a real opening,
    // makes it read the keys again. `area` was fetched earlier, so the item has to be updated in
    // place and not replaced.
    emit app->menu()->aboutToShow();
    EXPECT_EQ(area->text(), "範囲\t" + Shortcuts::menuText(changed));
}

TEST_F(Controller, SettingsWindowChangesReachTheMenuAndLaunchAtLogin) {
    app = launch();
    app->openSettings();
    SettingsWindow* settings = app->settings();
    ASSERT_NE(settings, nullptr);
    app->openSettings();
    EXPECT_EQ(app->settings(), settings) << "created once, then kept";

    Shortcuts::set(7, std::nullopt);
    // Called as the window would after a change; the stored key alone does not reach the menu
    // item.
    settings->onKeysChanged();
    EXPECT_EQ(itemText(7), "注釈");

    EXPECT_FALSE(settings->loginState());
    settings->onLogin(true);
    EXPECT_TRUE(login->registered);
    settings->onLogin(true);
    EXPECT_EQ(login->registers, 1) << "asking for the state it has changes nothing";
    // The fake now refuses to unregister. The state read back must be the service's, still
    // registered, and not the one the user asked for.
    login->failUnregister = true;
    settings->onLogin(false);
    EXPECT_EQ(sounds->beeps, 1);
    EXPECT_TRUE(settings->loginState());
    settings->window()->hide();
}

TEST_F(Controller, FullScreenCaptureSavesCopiesAnnouncesAndPreviews) {
    app = launch();
    app->captureScreen();
    EXPECT_TRUE(app->busy());
    // The checks that follow do not wait, so file, clipboard, sound and preview must all be done
    // by the time the count is back at 0.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_TRUE(saved()[0].startsWith("スクショ ")) << saved()[0].toStdString();
    EXPECT_EQ(clipboard->pngBytes, bytesOf(saved()[0])) << "the clipboard holds the file's bytes";
    EXPECT_EQ(sounds->successes, 1);
    EXPECT_EQ(sounds->beeps, 0);
    EXPECT_EQ(app->preview().url(), saveDir() + "/" + saved()[0]);
    ASSERT_FALSE(capture->requests.empty());
    EXPECT_EQ(capture->requests.back().second.width, 800);
    app->preview().close();
}

TEST_F(Controller, FullScreenTakesTheScreenUnderThePointer) {
    screens->list.push_back(fake::makeScreen(QRectF(800, 0, 640, 480), 2.0, 2, "second"));
    // The capture service must list a display with the new screen's number 2; a screen without its
    // display makes the capture fail.
    capture->content.displays.push_back({2, QRectF(800, 0, 640, 480)});
    // x 1000 lies between 800 and 1440, on the second screen. Its 640 points at scale 2.0 make the
    // 1280 pixels expected below.
    screens->pointer = {1000, 100};
    app = launch();
    app->captureScreen();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    ASSERT_FALSE(capture->requests.empty());
    EXPECT_EQ(capture->requests.back().first.displayID, 2u);
    EXPECT_EQ(capture->requests.back().second.width, 1280);
    EXPECT_EQ(app->preview().scale(), 2.0);
    app->preview().close();
}

TEST_F(Controller, WhereTheDesktopGivesNoStreamRecordingAndScrollCaptureSaySoAndPickNothing) {
    capture->offersStreams = false;
    app = launch();
    for (auto command : {&app::App::captureMovie, &app::App::captureScroll}) {
        (app.get()->*command)();
        ASSERT_TRUE(Toast::panel());
        const auto* text = Toast::panel()->findChild<QLabel*>("toastText");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), "このデスクトップでは録画とスクロールキャプチャはまだ使えません");
        EXPECT_EQ(app->picker(), nullptr);
        EXPECT_EQ(app->recorder(), nullptr);
        EXPECT_EQ(app->session(), nullptr);
    }
    EXPECT_TRUE(capture->streamRequests.empty());
}

TEST_F(Controller, EveryCommandIsRefusedSilentlyWhileAStillIsInFlight) {
    app = launch();
    app->captureScreen();
    ASSERT_EQ(app->shooting(), 1);
    // Command 7 is left out because it beeps when refused, and this test expects silence.
    for (uint32_t id : {1u, 2u, 4u, 5u}) app->run(id);
    EXPECT_EQ(app->picker(), nullptr);
    EXPECT_EQ(app->winPicker(), nullptr);
    EXPECT_EQ(app->shooting(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    // A second still that had been queued instead of refused would get time to save its file
    // before the files are counted.
    testsupport::pump(50);
    EXPECT_EQ(saved().size(), 1u);
    EXPECT_EQ(sounds->beeps, 0);
    EXPECT_TRUE(alerts.empty());
    app->preview().close();
}

// Each way a still can fail: the user hears a beep and the next capture works.
TEST_F(Controller, FailedCapturesBeepAndLeaveShootingAtZero) {
    struct Case {
        const char* name;
        std::function<void(Controller&)> breakIt;
    };
    // Each case breaks another stage: finding the display, encoding the picture, writing the file.
    const std::vector<Case> cases = {
        {"no display with the screen's number", [](Controller& t) { t.capture->content.displays = {{9, {}}}; }},
        {"a picture that cannot be encoded", [](Controller& t) { t.capture->paint = [](auto&, auto&) { return QImage(); }; }},
        {"a save folder that cannot be written",
         [](Controller& t) {
             // The folder has to go first, as a file cannot take its name while it exists;
             // captures of the earlier rounds have already saved into it.
             QDir(t.saveDir()).removeRecursively();
             QFile blocker(t.saveDir());
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
         }},
    };
    // One controller serves all cases, so anything a failure left behind, such as a count stuck at
    // 1, would show in the next capture.
    app = launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int beeps = sounds->beeps;
        c.breakIt(*this);
        app->captureScreen();
        ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
        EXPECT_EQ(sounds->beeps, beeps + 1);
        EXPECT_FALSE(app->busy());
        // Repaired, the next capture goes through.
        capture->content.displays = {{1, QRectF(0, 0, 800, 600)}};
        capture->paint = nullptr;
        // Removes the blocking file of the third case. In the other rounds the path is a folder,
        // which QFile::remove does not delete.
        QFile::remove(saveDir());
        const int successes = sounds->successes;
        app->captureScreen();
        ASSERT_TRUE(testsupport::waitUntil([&] { return sounds->successes == successes + 1; }));
        EXPECT_EQ(app->shooting(), 0);
    }
    EXPECT_TRUE(alerts.empty());
    app->preview().close();
}

TEST_F(Controller, PermissionWithdrawnDuringTheCaptureGivesTheAlert) {
    app = launch();
    app->captureScreen();
    // The command has already passed its own permission check, so the loss is met only when the
    // service answers. It must lead to the alert and not to the beep of an ordinary failure.
    capture->granted = false;  // before the content request is answered
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "画面収録の許可");
    EXPECT_EQ(sounds->beeps, 0);
}

TEST_F(Controller, AControllerGoneBeforeItsCaptureReturnsIsLeftAlone) {
    app = launch();
    app->captureScreen();
    // Drops the fixture's reference while the capture is pending. A callback that kept the
    // controller alive would still save a file, and the check below would see it.
    app.reset();
    testsupport::pump(300);
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_EQ(sounds->successes + sounds->beeps, 0);
    EXPECT_TRUE(HotKeys::actions().empty()) << "no hot key refers to the controller any more";
}

TEST_F(Controller, HotKeysRunTheirCommands) {
    app = launch();
    const auto full = *Shortcuts::combo(2);
    ASSERT_TRUE(hotKeys->press(full.code, full.mods));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sounds->successes == 1; }));
    EXPECT_EQ(saved().size(), 1u);
    app->preview().close();
}

TEST_F(Controller, PreviewButtonsOpenAnEditorAndAPinAndAnnotateBeepsWhileBusy) {
    app = launch();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = home.path() + "/shot.png";
    ASSERT_TRUE(picture.save(file));
    // The preview's callbacks are called directly, as its buttons would. The picture was saved
    // first so that the path handed over names a real file.
    app->preview().onEdit(picture, file, 1.0);
    EXPECT_EQ(app->annotate().editors().size(), 1u);
    app->preview().onPin(picture, 1.0);
    EXPECT_EQ(app->annotate().pins().size(), 1u);

    app->captureScreen();
    // Nothing has waited for the still begun just above, so the controller is busy at this moment.
    app->openAnnotate();
    EXPECT_EQ(sounds->beeps, 1) << "unlike the captures, annotate beeps when refused";
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    app->preview().close();
}

}  // namespace
}  // namespace apptest
