/*
 * Checks how the desktop's own screenshot shortcuts are read, compared with ours, and switched off
 * and on. The state lives in two places: a preferences file with the "AppleSymbolicHotKeys"
 * entries, and a "systemKeysBefore" record in our settings that remembers which entries were on.
 * Switching off writes the record and disables the entries; switching on restores from the record
 * and deletes it. The first fixture turns off applying, so callbacks run at once; the second turns
 * it on and puts shell scripts in place of the activator program.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "platform/preferences.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/system_keys.h"
#include "support/wait.h"

using Shortcuts::KeyCombo;

namespace {

// Modifier sums in the stored form of KeyCombo, where command is 0x100, shift 0x200, option 0x800
// and control 0x1000. The preferences hold event flags instead: 1179648 is 0x120000, shift and
// command, and reads as 0x300; 1572864 is 0x180000, option and command, and reads as 0x900.
const uint32_t shiftCmd = 0x0300, optCmd = 0x0900;

// A private domain per test in the temporary config folder of the test run.
class SystemShortcuts : public testing::Test {
protected:
    void SetUp() override {
        // Counts on across tests in the process, so each one starts with a domain whose file an
        // earlier test has not written.
        static int n = 0;
        SystemKeys::setDomain(QStringLiteral("test.symbolichotkeys.%1").arg(++n));
        SystemKeys::setApplyNow(false);
        store = std::make_shared<platform::MemorySettings>();
        platform::setSettings(store);
    }
    void TearDown() override {
        SystemKeys::setApplyNow(true);
    }

    QString file() const { return platform::preferencesFile(SystemKeys::domain()); }
    // Creates the folder first, as a new domain may have none yet, and replaces earlier content. A
    // failed open ends just this helper; the calling test goes on, marked as failed.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, which makes stored() an empty map.
    QByteArray readFile() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes an "AppleSymbolicHotKeys" value given as JSON.
    void writeHotKeys(const char* json) { writeFile(QByteArray(R"({"AppleSymbolicHotKeys":)") + json + "}"); }
    QVariantMap stored() const {
        return QJsonDocument::fromJson(readFile()).object().value("AppleSymbolicHotKeys").toObject().toVariantMap();
    }
    // The character is a fixed x, so a clash can come from nothing but code and modifiers.
    static bool clashes(uint32_t code, uint32_t mods) { return SystemKeys::clashes(KeyCombo{code, mods, "x"}); }
    // The callback refers to a local variable, so it has to run before setEnabled returns. That
    // holds while applying is turned off.
    void switchTo(bool on) {
        bool done = false;
        SystemKeys::setEnabled(on, [&] { done = true; });
        EXPECT_TRUE(done) << "without applyNow, done runs at once";
    }

    std::shared_ptr<platform::MemorySettings> store;
};

TEST_F(SystemShortcuts, emptyDomainCountsAllOnAndSwitchesOffAndOn) {
    EXPECT_TRUE(SystemKeys::anyEnabled());
    EXPECT_EQ(SystemKeys::activeCombos().size(), 5u);
    EXPECT_TRUE(clashes(21, shiftCmd));

    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_TRUE(SystemKeys::activeCombos().empty());
    EXPECT_FALSE(clashes(21, shiftCmd));
    // An entry missing from the file counts as on, so all five are recorded as true.
    EXPECT_EQ(store->value("systemKeysBefore").toMap(),
              (QVariantMap{{"28", true}, {"29", true}, {"30", true}, {"31", true}, {"184", true}}));
    // Newly written entries carry the default parameters.
    EXPECT_EQ(stored().value("30").toMap().value("value").toMap(),
              (QVariantMap{{"parameters", QVariantList{52, 21, 1179648}}, {"type", "standard"}}));

    switchTo(true);
    EXPECT_TRUE(clashes(21, shiftCmd));
    EXPECT_TRUE(clashes(20, shiftCmd));
    EXPECT_TRUE(clashes(23, shiftCmd));
    EXPECT_FALSE(clashes(22, shiftCmd));
    EXPECT_TRUE(SystemKeys::isEnabled("28"));
    EXPECT_TRUE(SystemKeys::isEnabled("184"));
    EXPECT_FALSE(store->contains("systemKeysBefore"));
}

TEST_F(SystemShortcuts, theUsersOwnChangesAreKeptAndWhatTheyStoppedStaysStopped) {
    writeHotKeys(R"({
        "29": {"enabled": false, "value": {"parameters": [51, 20, 1441792], "type": "standard"}},
        "30": {"enabled": true, "value": {"parameters": [52, 21, 1572864], "type": "standard"}},
        "64": {"enabled": true, "value": {"parameters": [32, 49, 1048576], "type": "standard"}}
    })");
    EXPECT_EQ(SystemKeys::combo("30"), (KeyCombo{21, optCmd, "4"}));

    switchTo(false);
    // The record keeps false for an entry the user had stopped, which is why switching on again
    // leaves 29 off. Entry 31 was not in the file, counted as on, and comes back on.
    EXPECT_EQ(store->value("systemKeysBefore").toMap().value("29"), QVariant(false));
    switchTo(true);
    EXPECT_FALSE(SystemKeys::isEnabled("29"));
    EXPECT_TRUE(SystemKeys::isEnabled("31"));
    // Entry 30 has moved to option and command, so its default key is free; the clash follows the
    // stored key.
    EXPECT_FALSE(clashes(21, shiftCmd));
    EXPECT_TRUE(clashes(21, optCmd));
    // The moved key and the entry of another shortcut are untouched.
    EXPECT_EQ(stored().value("30").toMap().value("value").toMap().value("parameters"),
              QVariant(QVariantList{52, 21, 1572864}));
    // Entry 64 is not one of the five, and a write must carry it over whole.
    EXPECT_EQ(stored().value("64").toMap(),
              (QVariantMap{{"enabled", true},
                           {"value", QVariantMap{{"parameters", QVariantList{32, 49, 1048576}}, {"type", "standard"}}}}));
}

TEST_F(SystemShortcuts, switchingOffTwiceThenOnRestoresTheStateBeforeTheFirst) {
    writeHotKeys(R"({"28": {"enabled": false}, "184": {"enabled": 0}})");
    switchTo(false);
    // The second call finds all five off. If it recorded that, the state before the first call
    // would be lost and switching on would bring nothing back.
    switchTo(false);
    switchTo(true);
    const std::pair<const char*, bool> expected[] = {{"28", false}, {"29", true}, {"30", true}, {"31", true}, {"184", false}};
    for (auto [id, on] : expected) EXPECT_EQ(SystemKeys::isEnabled(id), on) << id;
}

TEST_F(SystemShortcuts, switchingOnWithoutARecordTurnsAllOn) {
    writeHotKeys(R"({"28": {"enabled": false}, "29": {"enabled": false}, "30": {"enabled": false},
                     "31": {"enabled": false}, "184": {"enabled": false}})");
    EXPECT_FALSE(SystemKeys::anyEnabled());
    // Nothing was on: switching off leaves no record to restore from.
    switchTo(false);
    EXPECT_FALSE(store->contains("systemKeysBefore"));
    switchTo(true);
    for (const auto& e : SystemKeys::entries()) EXPECT_TRUE(SystemKeys::isEnabled(e.id)) << qPrintable(e.id);
}

// Parameters are character, key code and flags. Key code 65535 means no key, so 28 is on but has
// no combo. The same number as a character just means there is none to show: 65535, 0 and the lone
// surrogate 55296 become "?". Key code 0 is a real key, as entry 184 shows with A.
TEST_F(SystemShortcuts, removedKeysAndOddCharacters) {
    writeHotKeys(R"({
        "28": {"enabled": true, "value": {"parameters": [51, 65535, 1179648]}},
        "29": {"value": {"parameters": [65535, 20, 1441792]}},
        "30": {"value": {"parameters": [0, 21, 1179648]}},
        "31": {"value": {"parameters": [55296, 21, 1441792]}},
        "184": {"value": {"parameters": [97, 0, 262144]}}
    })");
    EXPECT_TRUE(SystemKeys::isEnabled("28"));
    EXPECT_FALSE(SystemKeys::combo("28"));
    EXPECT_EQ(SystemKeys::combo("29"), (KeyCombo{20, 0x1300, "?"}));
    EXPECT_EQ(SystemKeys::combo("30"), (KeyCombo{21, shiftCmd, "?"}));
    EXPECT_EQ(SystemKeys::combo("31")->character, "?");
    EXPECT_EQ(SystemKeys::combo("184"), (KeyCombo{0, 0x1000, "A"}));
    // Five entries are on, but 28 has no key to offer, which leaves four.
    EXPECT_EQ(SystemKeys::activeCombos().size(), 4u);
    // Code 20 is still used by 29, but with control added: 1441792 is 0x160000, which reads as
    // 0x1300 and not 0x300.
    EXPECT_FALSE(clashes(20, shiftCmd));
    EXPECT_FALSE(SystemKeys::combo("99"));
}

struct OddValue {
    const char* what;
    const char* hotKeys;  // the "AppleSymbolicHotKeys" value
    bool enabled30;
    std::optional<KeyCombo> combo30;
};

TEST_F(SystemShortcuts, unexpectedValuesFallBackToOnAndTheDefaultKey) {
    const KeyCombo def{21, shiftCmd, "4"};
    // The on state and the key fall back separately, so a bad "enabled" leaves the key alone and
    // the other way round. Parameters of the wrong number or type give the default key, while
    // whole numbers out of range, -3 or 4294967296, give no key at all. In the last row 1179903 is
    // 1179648 plus 255, and the low bits drop out.
    const OddValue cases[] = {
        {"not a dictionary", R"([1, 2])", true, def},
        {"entry not a dictionary", R"({"30": true})", true, def},
        {"enabled a string", R"({"30": {"enabled": "no"}})", true, def},
        {"enabled a fraction", R"({"30": {"enabled": 0.5}})", true, def},
        {"enabled integer zero", R"({"30": {"enabled": 0}})", false, def},
        {"enabled integer two", R"({"30": {"enabled": 2}})", true, def},
        {"value not a dictionary", R"({"30": {"value": 3}})", true, def},
        {"two parameters", R"({"30": {"value": {"parameters": [52, 21]}}})", true, def},
        {"four parameters", R"({"30": {"value": {"parameters": [52, 21, 0, 1]}}})", true, def},
        {"a parameter not an integer", R"({"30": {"value": {"parameters": [52, "21", 0]}}})", true, def},
        {"a fractional parameter", R"({"30": {"value": {"parameters": [52, 21.5, 0]}}})", true, def},
        {"negative key code", R"({"30": {"value": {"parameters": [52, -3, 0]}}})", true, std::nullopt},
        {"key code beyond 32 bits", R"({"30": {"value": {"parameters": [52, 4294967296, 0]}}})", true, std::nullopt},
        {"unknown flag bits are ignored", R"({"30": {"value": {"parameters": [52, 21, 1179903]}}})", true, def},
    };
    for (const auto& c : cases) {
        writeHotKeys(c.hotKeys);
        EXPECT_EQ(SystemKeys::isEnabled("30"), c.enabled30) << c.what;
        EXPECT_EQ(SystemKeys::combo("30"), c.combo30) << c.what;
    }
}

TEST_F(SystemShortcuts, aMalformedFileIsReadAsEmptyAndOnlySetEnabledReplacesIt) {
    const QByteArray garbage = "{\"AppleSymbolicHotKeys\": {\"28\": tru";
    writeFile(garbage);
    EXPECT_TRUE(SystemKeys::anyEnabled());
    EXPECT_EQ(SystemKeys::combo("28"), (KeyCombo{20, shiftCmd, "3"}));
    EXPECT_TRUE(clashes(20, shiftCmd));
    // Reading must leave a broken file as it is, byte for byte; the switch below replaces it with
    // five new entries.
    EXPECT_EQ(readFile(), garbage);

    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_EQ(stored().size(), 5);
}

TEST_F(SystemShortcuts, aDomainThatIsNotAPlainNameReachesNoFile) {
    for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
        SystemKeys::setDomain(name);
        EXPECT_TRUE(platform::preferencesFile(name).isEmpty()) << name;
        // With no file to write, the call still has to run its callback, and the shortcuts read as
        // on afterwards because nothing was stored.
        switchTo(false);
        EXPECT_TRUE(SystemKeys::anyEnabled()) << name;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(QFile::exists(config + "/kirune/escape.json"));
}

// Adds a temporary folder for activator scripts and turns applying on again after the base SetUp
// has turned it off.
class SettingsActivator : public SystemShortcuts {
protected:
    void SetUp() override {
        SystemShortcuts::SetUp();
        SystemKeys::setApplyNow(true);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // Drops the path to the script, which goes away with the temporary folder.
        SystemKeys::setActivator({});
        SystemShortcuts::TearDown();
    }
    QString script(const QByteArray& body) {
        const QString path = dir.filePath("activate");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        // Closing writes out the buffered text, and Linux refuses to run a file that is still open
        // for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SettingsActivator, runsWithDashUOffTheMainThreadThenDoneOnMain) {
    const QString log = dir.filePath("args");
    SystemKeys::setActivator(script("echo \"$@\" > '" + log.toUtf8() + "'"));
    bool done = false;
    bool onMain = false;
    // Runs on the main thread, so plain variables are enough to pass the result to the waiting
    // test.
    SystemKeys::setEnabled(false, [&] {
        done = true;
        onMain = QThread::currentThread() == qApp->thread();
    });
    // The preferences are written before the activator runs.
    EXPECT_FALSE(SystemKeys::anyEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "-u\n");
}

// A program that cannot be started must not hold back the callback or undo the preferences already
// written.
TEST_F(SettingsActivator, aMissingActivatorIsIgnored) {
    SystemKeys::setActivator(dir.filePath("absent"));
    bool done = false;
    SystemKeys::setEnabled(false, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_FALSE(SystemKeys::anyEnabled());
}

TEST_F(SettingsActivator, aHangingActivatorIsStoppedAfterFiveSeconds) {
    const QString pidFile = dir.filePath("pid");
    // exec puts sleep in the place of the shell under the same process id, so the id in the file
    // belongs to the process that hangs. Without it, stopping the shell could leave sleep running.
    SystemKeys::setActivator(script("echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60"));
    bool done = false;
    SystemKeys::setEnabled(true, [&] { done = true; });
    // The limit of 20 seconds leaves room for the five-second stop but ends well before the
    // 60-second sleep would finish by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 20000));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pid = f.readAll().trimmed();
    // An empty id would make the path below "/proc/", which exists, and the failure would point to
    // the wrong cause.
    ASSERT_FALSE(pid.isEmpty());
    // A process keeps its /proc folder until its parent has collected it, so this shows that the
    // activator was stopped and also waited for.
    EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "the activator still runs";
}

}  // namespace
