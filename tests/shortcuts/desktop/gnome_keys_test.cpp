#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/x11/desktop_keys_gnome.h"
#include "platform/x11/desktop_keys_x11.h"
#include "system_keys_fixture.h"

using Shortcuts::KeyCombo;

namespace {

const uint32_t none = 0, shift = 0x0200, cmdShift = 0x0300;
const char* const kShell = "org.gnome.shell.keybindings";

// Entries "28", "29", "30", "31", "184" in table order.
struct Expected {
    bool on[5];
    std::optional<KeyCombo> combo[5];
};

// GSettings in a private key file, with schemas compiled into the test's own
// folder. The gsettings tool stands for the user and the desktop: it runs
// with that store in its environment, which this process never takes.
class GnomeKeys : public testsupport::DesktopSystemKeys {
protected:
    void SetUp() override {
        DesktopSystemKeys::SetUp();
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(schemas());
        keyfile = dir.filePath("config/glib-2.0/settings/keyfile");
    }

    // Copies the installed schemas in; false when they are not installed.
    bool useInstalledSchemas() {
        for (const char* f : {"org.gnome.shell.gschema.xml", "org.gnome.settings-daemon.plugins.media-keys.gschema.xml"}) {
            const QString from = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString("glib-2.0/schemas/") + f);
            if (from.isEmpty()) return false;
            QFile::copy(from, schemas() + '/' + f);
        }
        return compile();
    }
    void writeSchema(const QString& name, const QByteArray& xml) {
        QFile f(schemas() + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    bool compile() { return run("glib-compile-schemas", {"--strict", schemas()}).has_value(); }

    // A fresh backend over the store, as the program builds it at start.
    void start() {
        auto b = platform::x11::gnomeBindings({schemas(), keyfile});
        ASSERT_TRUE(b);
        install(b);
    }

    std::optional<QString> gsettings(const QStringList& args) { return run("gsettings", args); }
    // This test program again, running one test with `env` on top.
    std::optional<QString> runSelf(const QString& test, const QMap<QString, QString>& env) {
        return run(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test}, env);
    }
    QString get(const char* schema, const char* key) { return gsettings({"get", schema, key}).value_or("(failed)"); }
    void set(const char* schema, const char* key, const char* value) {
        ASSERT_TRUE(gsettings({"set", schema, key, value}));
    }

    static void expect(const Expected& e) {
        const char* ids[] = {"28", "29", "30", "31", "184"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(SystemKeys::isEnabled(ids[i]), e.on[i]) << ids[i];
            EXPECT_EQ(SystemKeys::combo(ids[i]), e.combo[i]) << ids[i];
        }
    }

    QString schemas() const { return dir.filePath("schemas"); }
    QTemporaryDir dir;
    QString keyfile;

private:
    std::optional<QString> run(const QString& program, const QStringList& args, const QMap<QString, QString>& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GSETTINGS_BACKEND", "keyfile");
        env.insert("GSETTINGS_SCHEMA_DIR", schemas());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << qPrintable(program) << " " << qPrintable(args.join(' ')) << ": " << p.readAllStandardError().constData();
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

const KeyCombo shiftPrint{105, shift, "⎙"}, print{105, none, "⎙"}, cmdShift3{20, cmdShift, "3"};

TEST_F(GnomeKeys, theDefaultKeysAreReadAndClashWithNoCommand) {
    if (!useInstalledSchemas()) GTEST_SKIP() << "the GNOME schemas are not installed";
    start();
    // Save screen: "screenshot"; save area and options: the interactive
    // screenshot tool; this GNOME has no copy-only keys.
    expect({{true, false, true, false, true}, {shiftPrint, std::nullopt, print, std::nullopt, print}});
    EXPECT_TRUE(SystemKeys::anyEnabled());
    EXPECT_FALSE(anyCommandClashes()) << "no launch question on a GNOME with its own keys";
}

TEST_F(GnomeKeys, switchingOffAndOnKeepsTheUsersKeyAndWhatTheyStopped) {
    if (!useInstalledSchemas()) GTEST_SKIP() << "the GNOME schemas are not installed";
    set(kShell, "screenshot", "['<Primary><Shift>3', '<Super>p']");
    set(kShell, "show-screenshot-ui", "@as []");
    set(kShell, "screenshot-window", "['<Super>w']");
    start();
    expect({{true, false, false, false, false}, {cmdShift3, std::nullopt, print, std::nullopt, print}});
    EXPECT_TRUE(clashes(20, cmdShift));
    EXPECT_TRUE(anyCommandClashes());

    switchTo(false);
    EXPECT_EQ(get(kShell, "screenshot"), "@as []");
    // Every screenshot key of the desktop goes off, the window's too.
    EXPECT_EQ(get(kShell, "screenshot-window"), "@as []");
    EXPECT_FALSE(SystemKeys::anyEnabled());
    EXPECT_FALSE(clashes(20, cmdShift));
    EXPECT_EQ(before(), (QVariantMap{{"28", true}, {"29", false}, {"30", false}, {"31", false}, {"184", false}}));
    // Off, it still shows the key that switching on gives back.
    EXPECT_EQ(SystemKeys::combo("28"), cmdShift3);

    // The parked keys outlive the program.
    start();
    switchTo(true);
    EXPECT_EQ(get(kShell, "screenshot"), "['<Primary><Shift>3', '<Super>p']");
    EXPECT_EQ(get(kShell, "show-screenshot-ui"), "@as []");
    EXPECT_EQ(get(kShell, "screenshot-window"), "['<Super>w']");
    EXPECT_TRUE(clashes(20, cmdShift));
    EXPECT_FALSE(store->contains("systemKeysBefore"));
}

TEST_F(GnomeKeys, switchingOnWithoutARecordGivesTheDesktopsDefaults) {
    if (!useInstalledSchemas()) GTEST_SKIP() << "the GNOME schemas are not installed";
    set(kShell, "screenshot", "@as []");
    set(kShell, "show-screenshot-ui", "@as []");
    start();
    EXPECT_FALSE(SystemKeys::anyEnabled());
    switchTo(false);
    EXPECT_FALSE(store->contains("systemKeysBefore"));
    switchTo(true);
    EXPECT_EQ(get(kShell, "screenshot"), "['<Shift>Print']");
    EXPECT_EQ(get(kShell, "show-screenshot-ui"), "['Print']");
    // The window screenshot went off with the others and is back.
    EXPECT_EQ(get(kShell, "screenshot-window"), "['<Alt>Print']");

    // One the user cleared stays cleared.
    set(kShell, "screenshot-window", "@as []");
    start();
    switchTo(false);
    switchTo(true);
    EXPECT_EQ(get(kShell, "screenshot-window"), "@as []");
}

TEST_F(GnomeKeys, aKeySwitchedOnAgainByTheUserWhileOffIsKept) {
    if (!useInstalledSchemas()) GTEST_SKIP() << "the GNOME schemas are not installed";
    start();
    switchTo(false);
    set(kShell, "screenshot", "['<Super>F5']");
    start();
    switchTo(true);
    EXPECT_EQ(get(kShell, "screenshot"), "['<Super>F5']");
    EXPECT_EQ(get(kShell, "show-screenshot-ui"), "['Print']");
    // Switching off later parks the new key, not the one parked before.
    switchTo(false);
    switchTo(true);
    EXPECT_EQ(get(kShell, "screenshot"), "['<Super>F5']");
}

// Before the shell took them over, the settings daemon kept one key per
// shortcut as a string, with copy-only variants of its own.
TEST_F(GnomeKeys, anOlderDesktopsMediaKeysAreUsedWhereTheShellHasNone) {
    writeSchema("org.gnome.settings-daemon.plugins.media-keys.gschema.xml", R"(<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="screenshot" type="s"><default>'Print'</default></key>
    <key name="screenshot-clip" type="s"><default>'&lt;Ctrl&gt;Print'</default></key>
    <key name="area-screenshot" type="s"><default>'&lt;Shift&gt;Print'</default></key>
    <key name="area-screenshot-clip" type="s"><default>'&lt;Ctrl&gt;&lt;Shift&gt;Print'</default></key>
    <key name="window-screenshot" type="s"><default>'&lt;Alt&gt;Print'</default></key>
  </schema>
</schemalist>)");
    ASSERT_TRUE(compile());
    const char* media = "org.gnome.settings-daemon.plugins.media-keys";
    set(media, "area-screenshot-clip", "''");
    start();
    const KeyCombo cmdPrint{105, 0x0100, "⎙"};
    expect({{true, true, true, false, false}, {print, cmdPrint, shiftPrint, KeyCombo{105, cmdShift, "⎙"}, std::nullopt}});

    switchTo(false);
    EXPECT_EQ(get(media, "screenshot"), "''");
    EXPECT_EQ(get(media, "area-screenshot"), "''");
    EXPECT_EQ(get(media, "window-screenshot"), "''");
    switchTo(true);
    EXPECT_EQ(get(media, "screenshot"), "'Print'");
    EXPECT_EQ(get(media, "screenshot-clip"), "'<Ctrl>Print'");
    EXPECT_EQ(get(media, "area-screenshot-clip"), "''");
    EXPECT_EQ(get(media, "window-screenshot"), "'<Alt>Print'");
}

// What the program installs at start, in a child whose session is GNOME and
// whose GSettings live in memory.
TEST_F(GnomeKeys, aGnomeSessionIsGivenTheDesktopsKeysAtStart) {
    if (!useInstalledSchemas()) GTEST_SKIP() << "the GNOME schemas are not installed";
    const auto out = runSelf("GnomeSession.DISABLED_startsWithTheDesktopsKeys",
                             {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"GSETTINGS_BACKEND", "memory"}});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->contains("[  PASSED  ] 1 test")) << qPrintable(*out);
}

class GnomeSession : public testsupport::DesktopSystemKeys {};

TEST_F(GnomeSession, DISABLED_startsWithTheDesktopsKeys) {
    platform::setPreferences(platform::x11::desktopKeysPreferences());
    EXPECT_EQ(SystemKeys::combo("28"), shiftPrint);
    EXPECT_TRUE(SystemKeys::isEnabled("184"));
    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    // The parked keys went through the preferences files and come back.
    switchTo(true);
    EXPECT_EQ(SystemKeys::activeCombos(), (std::vector<KeyCombo>{shiftPrint, print, print}));
}

TEST_F(GnomeKeys, noBackendWithoutSchemasThatHaveScreenshotKeys) {
    writeSchema("org.example.gschema.xml", R"(<schemalist>
  <schema id="org.example" path="/org/example/"><key name="x" type="b"><default>true</default></key></schema>
</schemalist>)");
    ASSERT_TRUE(compile());
    EXPECT_FALSE(platform::x11::gnomeBindings({schemas(), keyfile}));
}

}  // namespace
