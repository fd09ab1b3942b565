/*
 * Drives the real settings window on an X display with synthetic clicks and key presses, while hot
 * keys, sounds and the login item are fakes. The fixture wires the window's callbacks, shows it
 * and waits for keyboard focus. A test then clicks a field, button or switch, waits for a counter
 * or state to change, and compares the widgets with what the shortcut store, the hot-key service
 * or the save folder now holds. When a test changes such state behind the window's back, it has to
 * call refresh or show the window again before looking at the widgets.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "kit/elided_label.h"
#include "kit/switch_button.h"
#include "kit/toast.h"
#include "platform/desktop_keys.h"
#include "platform/preferences.h"
#include "platform/x11/screens_qt.h"
#include "platform/fake/fake_login_item.h"
#include "platform/login_item.h"
#include "settings_fixture.h"
#include "platform/desktop_name.h"
#include "shortcuts/ui/settings_window.h"
#include "shortcuts/ui/shortcut_field.h"

namespace settingstest {
namespace {

// The window connected the way the application controller connects it.
class Window : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here. Going on would build a window without the display or the services it
        // needs.
        if (IsSkipped() || HasFatalFailure()) return;
        platform::setLoginItem(loginItem);
        win = std::make_unique<SettingsWindow>();
        win->onKeysChanged = [this] { ++keysChanged; };
        win->loginState = [] { return platform::loginEnabled(); };
        // toggleLogin flips whatever state it finds, so it is called just when the wanted state
        // differs from the real one. Without the comparison, asking for "on" while already
        // registered would unregister.
        win->onLogin = [](bool on) {
            if (on != platform::loginEnabled()) platform::toggleLogin();
        };
        win->show();
        ASSERT_TRUE(focus(*win->window()));
    }
    void TearDown() override {
        // The window goes first, while the fakes and this fixture still exist, because its
        // callbacks reach into both.
        win.reset();
        platform::setLoginItem(nullptr);
        OnDisplay::TearDown();
    }
    ShortcutField* field(uint32_t id) const { return win->fields().at(id); }
    // Records a key into command `id`'s field by clicking it and pressing the key.
    void record(uint32_t id, uint16_t code, uint32_t mods) {
        // Counting from the value before the click lets a test record several keys in a row. The
        // wait asks for exactly one more change, so a second report arriving at once would fail
        // it. Waiting for the recording state before the tap matters too: a key sent earlier would
        // go to the window as an ordinary press.
        const int before = keysChanged;
        click(field(id));
        ASSERT_TRUE(testsupport::waitUntil([&] { return field(id)->recording(); }));
        tap(code, mods);
        ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == before + 1; }));
    }
    std::vector<uint32_t> visibleWarnings() const {
        std::vector<uint32_t> out;
        // isVisibleTo asks whether the mark would show if the window did, so the answer does not
        // depend on the window itself being on screen.
        for (const auto& [id, mark] : win->warns())
            if (mark->isVisibleTo(win->window())) out.push_back(id);
        return out;
    }
    // Finds a widget by its exact text, which ties the tests to the displayed wording. The result
    // is null when nothing matches, so a changed label shows up as a null pointer at the caller.
    template <class W>
    W* child(const QString& text) const {
        for (W* w : win->window()->findChildren<W*>())
            if (w->text() == text) return w;
        return nullptr;
    }
    // Widgets sit in nested rows, so their own positions can't be compared; this brings them all
    // into the window's coordinates.
    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(win->window(), QPoint(0, 0)), w->size()); }

    std::shared_ptr<platform::fake::FakeLoginItem> loginItem = std::make_shared<platform::fake::FakeLoginItem>();
    std::unique_ptr<SettingsWindow> win;
    int keysChanged = 0;
};

TEST_F(Window, layoutFollowsTheInsetsSpacingAndWidths) {
    QWidget* w = win->window();
    EXPECT_EQ(w->windowTitle(), "設定");
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);

    QWidget* header = child<QLabel>("ショートカット")->parentWidget();
    QWidget* grid = field(1)->parentWidget();
    QWidget* sysRow = win->sysKeys()->parentWidget();
    QWidget* resetAll = child<QPushButton>("すべて既定に戻す");
    QWidget* loginRow = win->login()->parentWidget();
    ASSERT_TRUE(header && grid && resetAll);
    // QLabel derives from QFrame, so this list holds labels as well; the HLine shape picks out the
    // separators.
    const auto separators = w->findChildren<QFrame*>();
    std::vector<QRect> lines;
    for (QFrame* f : separators)
        if (f->frameShape() == QFrame::HLine) lines.push_back(inWindow(f));
    ASSERT_EQ(lines.size(), 2u);

    EXPECT_EQ(inWindow(header).topLeft(), QPoint(22, 20));
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the first free pixel row. A
    // header at 20 with a height of 24 has its bottom at 43, and the grid would then start at 43 +
    // 1 + 12 = 56.
    EXPECT_EQ(inWindow(grid).top(), inWindow(header).bottom() + 1 + 12);
    EXPECT_EQ(inWindow(grid).left(), 22);
    // 44 is the left and right inset of 22 taken together. The grid may be narrower than the space
    // between them, whereas the rows checked below have to fill it exactly.
    EXPECT_GE(w->width(), grid->width() + 44);
    EXPECT_EQ(inWindow(sysRow).top(), inWindow(grid).bottom() + 1 + 12);
    EXPECT_EQ(lines[0].top(), inWindow(resetAll).bottom() + 1 + 18);
    EXPECT_EQ(inWindow(loginRow).bottom() + 1, w->height() - 20);
    for (QRect r : {inWindow(sysRow), lines[0], inWindow(win->folderLabel()->parentWidget()), lines[1], inWindow(loginRow)}) {
        EXPECT_EQ(r.left(), 22);
        EXPECT_EQ(r.width(), w->width() - 44);
    }
    for (const auto& a : Shortcuts::actions()) {
        EXPECT_EQ(field(a.id)->width(), 120);
        EXPECT_EQ(child<QLabel>(a.name)->width(), 96);
    }
}

TEST_F(Window, rowsCarryTheirTextsAndTips) {
    EXPECT_EQ(win->resetButton(1)->toolTip(), "既定（Ctrl+Shift+4）に戻す");
    EXPECT_EQ(win->resetButton(7)->toolTip(), "既定（Ctrl+Shift+7）に戻す");
    EXPECT_EQ(win->resetButton(1)->accessibleName(), "既定に戻す");
    EXPECT_EQ(win->warns().at(3)->toolTip(), "他のアプリが使っているキー＝別のキーにしてください");
    EXPECT_EQ(win->warns().at(3)->accessibleName(), "使用中");
    EXPECT_EQ(win->folderReset()->toolTip(), "既定（~/Pictures/きるねショット）に戻す");
    for (const auto& a : Shortcuts::actions()) EXPECT_EQ(field(a.id)->text(), a.def.display());
    EXPECT_EQ(win->sysKeysLabel()->text(), platform::desktopStandard() + "のスクショのキーを止める");
    EXPECT_EQ(win->sysKeysLabel()->toolTip(),
              "Ctrl+Shift+3・Ctrl+Shift+4・Ctrl+Shift+5（とコピー用の Super+Ctrl+Shift+3・Super+Ctrl+Shift+4）。"
              "オンにするときるねショットで使える。オフに戻すと " + platform::desktopStandard() + "に戻る");
    EXPECT_NE(child<QLabel>("ログイン時に起動"), nullptr);
    EXPECT_NE(child<QPushButton>("変更…"), nullptr);
}

TEST_F(Window, aKeyTakenFromAnotherCommandLeavesItWithNone) {
    record(1, 20, Shortcuts::cmdShift);  // Ctrl+Shift+3, the full-screen command's default
    EXPECT_EQ(field(1)->text(), "Ctrl+Shift+3");
    EXPECT_EQ(field(2)->text(), "なし");
    // Seven commands start with a key each. Command 2 lost its key to command 1, so six
    // registrations remain.
    EXPECT_EQ(registered(), 6u);
    EXPECT_EQ(hotKeys->registrationsOf(2), 0);
    EXPECT_TRUE(hotKeys->press(20, Shortcuts::cmdShift));
    // The action is waited for, since it need not have run by the time press returns. The exact
    // list also shows that command 2 did not run along with command 1.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran == std::vector<uint32_t>{1}; }));
}

TEST_F(Window, deleteLeavesTheCommandWithoutAKey) {
    // Code 51 without modifiers is the delete key, which a recording field takes as "no key"
    // instead of as a shortcut.
    record(4, 51, 0);
    EXPECT_EQ(field(4)->text(), "なし");
    EXPECT_FALSE(Shortcuts::combo(4));
    EXPECT_EQ(hotKeys->registrationsOf(4), 0);
}

TEST_F(Window, resettingToADefaultHeldByAnotherCommandTakesItFromThere) {
    record(2, 21, Shortcuts::cmdShift);  // Ctrl+Shift+4 moves to the full-screen command
    ASSERT_EQ(field(1)->text(), "なし");
    click(win->resetButton(1));
    // The count is 2 because the recording above was the first change and the reset is the second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == 2; }));
    EXPECT_EQ(field(1)->text(), "Ctrl+Shift+4");
    EXPECT_EQ(field(2)->text(), "なし");
    // Still six: the key went back to command 1, but command 2 does not regain its own default by
    // this.
    EXPECT_EQ(registered(), 6u);
}

TEST_F(Window, resetAllBringsEveryDefaultBack) {
    record(2, 21, Shortcuts::cmdShift);
    record(5, 51, 0);
    // A third field is left recording on purpose, so that the reset has to deal with a recording
    // in progress.
    click(field(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field(3)->recording(); }));
    click(child<QPushButton>("すべて既定に戻す"));
    // Two changes come from the recordings of commands 2 and 5 and one from the reset. The
    // interrupted recording of field 3 adds none.
    ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == 3; }));
    EXPECT_FALSE(field(3)->recording()) << "a recording field stops first";
    for (const auto& a : Shortcuts::actions()) EXPECT_EQ(field(a.id)->text(), a.def.display());
    EXPECT_EQ(registered(), 7u);
}

TEST_F(Window, closingWhileRecordingEndsItAndGivesTheKeysBack) {
    click(field(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field(3)->recording(); }));
    // While a field records, all hot keys are released; otherwise pressing a command's key would
    // run it instead of reaching the field.
    ASSERT_EQ(registered(), 0u);
    win->window()->close();
    EXPECT_FALSE(field(3)->recording());
    EXPECT_EQ(registered(), 7u);
    // Ending a recording by closing is a cancel, so no change is reported.
    EXPECT_EQ(keysChanged, 0);
    // Pressing keys now records nothing: the monitor went with the recording.
    tap(2, Mods::command);
    // Nothing is expected to happen, so there is no condition to wait for. Running the event loop
    // for a while gives a wrongly recorded key the chance to show up.
    testsupport::pump(200);
    EXPECT_EQ(Shortcuts::combo(3)->display(), "Ctrl+Shift+5");
    win->show();
    ASSERT_TRUE(focus(*win->window()));
    EXPECT_EQ(field(3)->text(), "Ctrl+Shift+5");
}

TEST_F(Window, escapeAndCtrlWCloseTheWindowButARecordingFieldTakesEscapeFirst) {
    struct Case { const char* name; uint16_t code; uint32_t mods; } cases[] = {
        {"Escape", 53, 0}, {"Ctrl+W", 13, Mods::command},
    };
    for (const auto& c : cases) {
        // The case before has closed the window, so it is shown again and needs the focus back
        // before the key is sent.
        if (!win->window()->isVisible()) win->show();
        ASSERT_TRUE(focus(*win->window())) << c.name;
        tap(c.code, c.mods);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !win->window()->isVisible(); })) << c.name;
    }
    win->show();
    ASSERT_TRUE(focus(*win->window()));
    click(field(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field(3)->recording(); }));
    tap(53);  // ends the recording, keeps the window
    ASSERT_TRUE(testsupport::waitUntil([&] { return !field(3)->recording(); }));
    // If the same Escape also reached the window, the close could come a little later than the end
    // of the recording; this leaves time for it.
    testsupport::pump(200);
    EXPECT_TRUE(win->window()->isVisible());
}

TEST_F(Window, warningMarksFollowTheSystemKeysAndTheSwitch) {
    // The fixture starts with the system's keys off. They are turned on here without the window,
    // so the hot keys must be applied again and the window refreshed before the marks can be
    // right.
    SystemKeys::setEnabled(true);
    HotKeys::apply();
    win->refresh();
    EXPECT_EQ(visibleWarnings(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(win->sysKeys()->isChecked());

    click(win->sysKeys());  // on = the system's keys are stopped
    ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == 1; }));
    EXPECT_TRUE(SystemKeys::activeCombos().empty());
    EXPECT_TRUE(win->sysKeys()->isChecked());
    EXPECT_TRUE(win->sysKeys()->isEnabled());
    EXPECT_TRUE(visibleWarnings().empty());

    // Back the other way: unchecking gives the system its keys back, and with them the clash on
    // the first three commands.
    click(win->sysKeys());
    ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == 2; }));
    EXPECT_FALSE(win->sysKeys()->isChecked());
    EXPECT_EQ(visibleWarnings(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Window, onADesktopWhoseKeysCannotBeSwitchedTheSwitchSaysWhy) {
    // A desktop whose screenshot keys we cannot reach: none can be given back.
    platform::setScreenService(std::make_shared<platform::x11::QtScreenService>());  // for the toast
    platform::setPreferences(platform::desktopPreferences(nullptr, platform::filePreferences()));
    // The fixture's private domain is kept, to be put back at the end once the real desktop domain
    // has been used.
    const QString domain = SystemKeys::domain();
    SystemKeys::setDomain(platform::desktopkeys::domain);
    win->refresh();
    EXPECT_TRUE(win->sysKeys()->isChecked());
    click(win->sysKeys());
    ASSERT_TRUE(testsupport::waitUntil([&] { return keysChanged == 1; }));
    // The click is reported like any other change, yet the switch returns to checked, as it shows
    // the actual state and not the requested one.
    EXPECT_TRUE(win->sysKeys()->isChecked());
    ASSERT_TRUE(Toast::panel());
    EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(),
              platform::desktopStandard() + "のスクショのキーはここからは切り替えられません");
    // The base TearDown puts back neither the domain nor the preferences, so the test does it. The
    // toast is closed here because it is a panel of its own and not part of the window under test.
    Toast::panel()->close();
    SystemKeys::setDomain(domain);
    platform::setPreferences(platform::filePreferences());
}

TEST_F(Window, aKeyHeldByAnotherProgramShowsItsMark) {
    // Marked as taken before the recording, so that the registration made after it is the one that
    // fails. The shortcut itself is stored all the same; the mark is what tells the user.
    hotKeys->heldElsewhere.insert({22, Shortcuts::cmdShift});  // Ctrl+Shift+6, recording
    record(6, 22, Shortcuts::cmdShift);
    EXPECT_EQ(visibleWarnings(), std::vector<uint32_t>{6});
    record(6, 96, 0);  // F5 is free
    EXPECT_TRUE(visibleWarnings().empty());
}

TEST_F(Window, aDeletedSaveFolderShowsTheWarningSignAndTheResetButton) {
    EXPECT_EQ(win->folderLabel()->fullText(), "~/Pictures/きるねショット");
    EXPECT_FALSE(win->folderReset()->isVisibleTo(win->window()));

    const QString chosen = home.path() + "/Shots";
    ASSERT_TRUE(QDir().mkpath(chosen));
    SaveFolder::set(chosen);
    win->refresh();
    EXPECT_EQ(win->folderLabel()->fullText(), "~/Shots");
    EXPECT_EQ(win->folderLabel()->toolTip(), chosen);
    EXPECT_TRUE(win->folderReset()->isVisibleTo(win->window()));

    // The choice outlives the folder: the setting still names it, so the label keeps its path
    // behind a warning sign and the reset button stays available.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    win->refresh();
    EXPECT_EQ(win->folderLabel()->fullText(), "⚠︎ ~/Shots");
    EXPECT_EQ(win->folderLabel()->toolTip(), "見つからない・書けないので、いまは ~/Pictures/きるねショット に保存しています");
    EXPECT_TRUE(win->folderReset()->isVisibleTo(win->window()));

    click(win->folderReset());
    // Reset clears the choice instead of storing the default path, which is why isCustom is the
    // condition to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !SaveFolder::isCustom(); }));
    EXPECT_EQ(win->folderLabel()->fullText(), "~/Pictures/きるねショット");
    EXPECT_FALSE(win->folderReset()->isVisibleTo(win->window()));
}

TEST_F(Window, aLongFolderPathIsCutInTheMiddleAndLeavesTheWindowAsItIs) {
    const QSize before = win->window()->size();
    // The twelve-character name repeated six times gives a single folder name of 72 characters,
    // too wide for the label but still valid on disk.
    const QString deep = home.path() + "/" + QString("とても長いフォルダの名前").repeated(6) + "/最後";
    ASSERT_TRUE(QDir().mkpath(deep));
    SaveFolder::set(deep);
    win->refresh();
    testsupport::pump(50);
    // A label that asked for its full text width would have stretched the window, whose size is
    // fixed by its content.
    EXPECT_EQ(win->window()->size(), before);
    const QString shown = win->folderLabel()->shownText();
    EXPECT_TRUE(shown.contains("…"));
    EXPECT_TRUE(shown.startsWith("~/"));
    EXPECT_TRUE(shown.endsWith("最後"));
}

TEST_F(Window, theFolderChooserStopsRecordingAndStoresTheChosenFolder) {
    click(field(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field(2)->recording(); }));
    click(child<QPushButton>("変更…"));
    QFileDialog* dialog = nullptr;
    // The dialog is looked up on each pass and must also be visible, since finding the object
    // alone does not mean it can be used yet.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = win->window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_FALSE(field(2)->recording());
    EXPECT_EQ(registered(), 7u);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "ここに保存");
    EXPECT_EQ(dialog->windowTitle(), "撮った画像と録画を保存するフォルダ");
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), home.path().toStdString())
        << "the default folder is not made yet: its nearest existing parent";

    dialog->reject();
    testsupport::pump(50);
    EXPECT_FALSE(SaveFolder::isCustom()) << "cancel changes nothing";

    const QString target = home.path() + "/Chosen";
    ASSERT_TRUE(QDir().mkpath(target));
    // Called directly this time, as the button was already covered above.
    win->chooseFolder();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = win->window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), home.path().toStdString());
    dialog->setDirectory(target);
    // QFileDialog makes accept() protected while QDialog has it public. The call goes through the
    // base type, and being virtual it still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(testsupport::waitUntil([&] { return SaveFolder::isCustom(); }));
    EXPECT_EQ(SaveFolder::url(), target);
    EXPECT_EQ(win->folderLabel()->fullText(), "~/Chosen");
    EXPECT_TRUE(win->folderReset()->isVisibleTo(win->window()));

    // Next time it opens in the folder in use.
    win->chooseFolder();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = win->window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), target.toStdString());
    dialog->reject();
}

TEST_F(Window, theLoginSwitchShowsTheRealStateEvenWhenRegisteringFails) {
    EXPECT_FALSE(win->login()->isChecked());
    click(win->login());
    ASSERT_TRUE(testsupport::waitUntil([&] { return loginItem->registered; }));
    EXPECT_TRUE(win->login()->isChecked());

    click(win->login());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !loginItem->registered; }));
    EXPECT_FALSE(win->login()->isChecked());

    // From here the registered state will not change, so the beep is what tells that the click was
    // handled.
    loginItem->failRegister = true;
    click(win->login());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sounds->beeps == 1; }));
    EXPECT_FALSE(win->login()->isChecked());
    // The failed attempt counts too: one from the first click and one from this.
    EXPECT_EQ(loginItem->registers, 2);

    // Registered behind the window's back: the next show says so.
    loginItem->registered = true;
    win->show();
    EXPECT_TRUE(win->login()->isChecked());
}

}  // namespace
}  // namespace settingstest
