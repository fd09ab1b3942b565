/*
 * Tests the shortcut field alone, without the settings window, using real key presses on an X
 * display. A small host window holds the field and counts what leaks past it: ordinary key
 * presses, and a window shortcut on Ctrl+D. The fixture collects the field's change reports and
 * notes at that moment whether recording had already stopped. Since its callback never stores the
 * reported key, command 1 keeps Ctrl+Shift+4 and one test can record many keys in turn.
 */
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/accent.h"
#include "settings_fixture.h"
#include "shortcuts/ui/shortcut_field.h"

namespace settingstest {
namespace {

// A window holding one field, counting the key presses that reach it and
// the firings of a window shortcut on Ctrl+D.
class Host : public QWidget {
public:
    Host() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        auto* sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
        QObject::connect(sc, &QShortcut::activated, this, [this] { ++shortcutFired; });
        setGeometry(300, 300, 240, 80);
    }
    // Built without a parent before the constructor body runs; adding it to the layout makes this
    // window its parent and owner.
    ShortcutField* field = new ShortcutField(1);
    int keysSeen = 0;
    int shortcutFired = 0;

protected:
    // Modifier keys are left out because a tap with modifiers also sends presses for these. Ctrl+D
    // would otherwise count the Ctrl as well.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Shift && e->key() != Qt::Key_Alt &&
            e->key() != Qt::Key_Meta && e->key() != Qt::Key_Super_L)
            ++keysSeen;
    }
};

class Field : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host = std::make_unique<Host>();
        f = host->field;
        f->onChange = [this](const std::optional<KeyCombo>& key) {
            // stop has run: the old key is back on the button and the hot keys are registered again.
            changes.push_back(key);
            // Kept as a flag and checked by the test later, since a callback that came too early
            // would look the same afterwards.
            stoppedFirst.push_back(!f->recording() && f->text() == "Ctrl+Shift+4" && registered() == 7);
        };
        ASSERT_TRUE(focus(*host));
    }
    void TearDown() override {
        // The host owns the field, so a recording still running ends here, before the base fixture
        // takes the hot keys down.
        host.reset();
        OnDisplay::TearDown();
    }
    void startRecording() {
        click(f);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f->recording(); }));
    }
    // A press that is refused: one beep, recording goes on.
    bool refused(uint16_t code, uint32_t mods) {
        // The beep is counted relative to the earlier ones, so calls can follow each other in one
        // recording. It also demands that no change has been reported so far, so it has to come
        // before the first accepted key.
        const int before = sounds->beeps;
        tap(code, mods);
        return testsupport::waitUntil([&] { return sounds->beeps == before + 1; }) && f->recording() && changes.empty();
    }

    std::unique_ptr<Host> host;
    ShortcutField* f = nullptr;
    std::vector<std::optional<KeyCombo>> changes;
    std::vector<bool> stoppedFirst;
};

TEST_F(Field, showsItsKeyAndLooksTheSameAlways) {
    EXPECT_EQ(f->text(), "Ctrl+Shift+4");
    EXPECT_EQ(f->toolTip(), "押してからキーを押す（Backspace か Delete＝なし・Esc＝やめる）");
    EXPECT_EQ(f->width(), 120);
    EXPECT_EQ(f->font().pixelSize(), 13);
    EXPECT_EQ(f->font().weight(), QFont::Medium);
    EXPECT_TRUE(QFontInfo(f->font()).fixedPitch());
    Shortcuts::set(1, std::nullopt);
    // Setting the store does not by itself promise a new text on the button, so the field is told
    // to read its key again.
    f->refresh();
    EXPECT_EQ(f->text(), "なし");
}

TEST_F(Field, aLongCombinationShrinksToFitAndAShortOneGetsTheFullSizeBack) {
    namespace M = platform::HotKeyMods;
    Shortcuts::set(1, KeyCombo{111, M::command | M::option | M::shift, "F12"});
    f->refresh();
    EXPECT_EQ(f->text(), "Ctrl+Alt+Shift+F12");
    EXPECT_LT(f->font().pixelSize(), 13);
    // 14 pixels of the width are kept free of text: at 120 wide the text may take up to 106.
    EXPECT_LE(QFontMetrics(f->font()).horizontalAdvance(f->text()), f->width() - 14);
    // Too long even small: shortened in the middle, whole in the tool tip.
    Shortcuts::set(1, KeyCombo{121, M::control | M::command | M::option | M::shift, "x"});
    // The key was stored with the label "x", yet the text ends in Down: the name shown follows
    // from key code 121, not from the stored label.
    f->refresh();
    EXPECT_TRUE(f->text().startsWith("Super+")) << f->text().toStdString();
    EXPECT_TRUE(f->text().endsWith("Down")) << f->text().toStdString();
    EXPECT_LE(QFontMetrics(f->font()).horizontalAdvance(f->text()), f->width() - 14);
    EXPECT_TRUE(f->toolTip().startsWith("Super+Ctrl+Alt+Shift+Page Down\n"));
    Shortcuts::set(1, KeyCombo{21, M::command | M::shift, "4"});
    f->refresh();
    EXPECT_EQ(f->font().pixelSize(), 13);
}

TEST_F(Field, aClickRecordsWithTheHotKeysOffAndASecondClickEndsItUnchanged) {
    startRecording();
    EXPECT_EQ(f->text(), "キーを押す");
    EXPECT_EQ(f->palette().color(QPalette::ButtonText), platform::accent());
    // All seven are released, this command's own key included, so it can be pressed again to
    // record it.
    EXPECT_EQ(registered(), 0u);
    EXPECT_FALSE(hotKeys->press(20, Shortcuts::cmdShift)) << "another command's key is not held while recording";

    click(f);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f->recording(); }));
    EXPECT_EQ(f->text(), "Ctrl+Shift+4");
    EXPECT_NE(f->palette().color(QPalette::ButtonText), platform::accent());
    EXPECT_EQ(registered(), 7u);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(Shortcuts::combo(1)->display(), "Ctrl+Shift+4");
}

TEST_F(Field, keyPressesWhileRecording) {
    struct Case {
        const char* what;
        uint16_t code;
        uint32_t mods;
        std::optional<KeyCombo> result;  // none: the key was removed
    } cases[] = {
        {"delete removes the key", 51, 0, std::nullopt},
        {"forward delete removes the key", 117, 0, std::nullopt},
        {"a letter with command", 2, Mods::command, KeyCombo{2, Mods::command, "D"}},
        {"F5 alone", 96, 0, KeyCombo{96, 0, "F5"}},
        {"another command's key", 20, Shortcuts::cmdShift, KeyCombo{20, Shortcuts::cmdShift, "3"}},
        {"option and control", 40, Mods::option | Mods::control, KeyCombo{40, Mods::option | Mods::control, "K"}},
    };
    // Each case starts a recording of its own, because an accepted key ends the one before.
    // Clearing both lists keeps the size checks about the current press.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        changes.clear();
        stoppedFirst.clear();
        startRecording();
        tap(c.code, c.mods);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !changes.empty(); }));
        // Lets a second report for the same press arrive, which the size check below would then
        // catch.
        testsupport::pump(50);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0], c.result);
        EXPECT_EQ(stoppedFirst, std::vector<bool>{true});
    }
    EXPECT_EQ(sounds->beeps, 0);
    EXPECT_EQ(host->keysSeen, 0) << "the presses went to the field alone";
    EXPECT_EQ(host->shortcutFired, 0) << "the window's own Ctrl+D did not take the press";
    EXPECT_TRUE(ran.empty());
}

TEST_F(Field, escapeCancelsWithoutAChange) {
    startRecording();
    tap(53);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f->recording(); }));
    testsupport::pump(50);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(f->text(), "Ctrl+Shift+4");
    EXPECT_EQ(registered(), 7u);
    EXPECT_EQ(sounds->beeps, 0);
}

TEST_F(Field, pressesThatCannotBeAShortcutBeepAndRecordingGoesOn) {
    // One recording serves all the refused presses, which shows that a refusal does not end it.
    startRecording();
    EXPECT_TRUE(refused(2, 0)) << "a letter alone";
    EXPECT_TRUE(refused(51, Mods::command)) << "command-delete types a control character";
    EXPECT_TRUE(refused(53, Mods::command)) << "command-escape";
    EXPECT_TRUE(refused(53, Mods::shift)) << "shift alone is no shortcut";
    EXPECT_TRUE(refused(49, 0)) << "space does not press the button";
    EXPECT_EQ(f->text(), "キーを押す");
    EXPECT_EQ(registered(), 0u);

    // The same letter with command is taken.
    tap(2, Mods::command);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes[0], (KeyCombo{2, Mods::command, "D"}));
    EXPECT_EQ(host->keysSeen, 0);
}

TEST_F(Field, keysReachTheWindowOnceRecordingEnded) {
    startRecording();
    tap(53);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f->recording(); }));
    // The same key that a recording field refuses with a beep now goes to the window as an
    // ordinary press.
    tap(2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return host->keysSeen == 1; }));
    tap(2, Mods::command);
    EXPECT_TRUE(testsupport::waitUntil([&] { return host->shortcutFired == 1; }));
    EXPECT_EQ(sounds->beeps, 0);
}

TEST_F(Field, handleDecidesWithoutAnEvent) {
    namespace F = platform::EventFlags;
    f->start();
    // Calls the decision directly with code, flags and text, so no X event is involved and the
    // results can be checked without waiting.
    f->handle(2, 0, QStringLiteral("d"));
    EXPECT_EQ(sounds->beeps, 1);
    EXPECT_TRUE(f->recording());
    // The flags here are event flags, while the reported combo carries hot-key modifiers, so the
    // field has to convert them. The text "d" comes back as the label "D".
    f->handle(2, F::command | F::shift, QStringLiteral("d"));
    EXPECT_FALSE(f->recording());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (KeyCombo{2, Shortcuts::cmdShift, "D"}));
}

TEST_F(Field, aFieldDestroyedWhileRecordingGivesTheKeysBack) {
    // The host is the parent, but the field is deleted by hand below while still recording; Qt
    // then takes it off the parent's list, so it is not deleted twice.
    auto* other = new ShortcutField(2, host.get());
    other->start();
    EXPECT_EQ(registered(), 0u);
    delete other;
    EXPECT_EQ(registered(), 7u);
    // A monitor that outlived its field would swallow this press or beep, so the key has to arrive
    // at the host.
    tap(2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return host->keysSeen == 1; })) << "no key monitor left behind";
    EXPECT_EQ(sounds->beeps, 0);
}

}  // namespace
}  // namespace settingstest
