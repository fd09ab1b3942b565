/*
 * Checks starting the program at login, at two levels. The first tests drive the XDG autostart
 * class against a temporary folder: registering writes a desktop entry there, unregistering
 * deletes it, and the status is read back after each change to the file. Two table tests cover the
 * text rules, quoting a path for the Exec key and deciding whether an entry is hidden. The last
 * test swaps in a fake login item and fake sounds through the platform's global setters and drives
 * the toggle function, so it touches no files.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_services.h"
#include "platform/login_item.h"
#include "platform/x11/login_item_xdg.h"

using platform::LoginStatus;
using platform::x11::XdgAutostart;

namespace {

// A file that can't be opened reads as empty, so a missing entry shows up as a failed comparison
// in the test that called this.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folder first, so a test can plant an entry before anything was registered. A
// failed ASSERT leaves this helper but not the calling test.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives the value of the first Exec line; mid(5) drops the five characters of "Exec=". With no
// such line the result is empty.
QByteArray execLine(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec=")) return line.mid(5);
    return {};
}

class Autostart : public testing::Test {
protected:
    // Must stay declared before item: members are built in order, and item's initializer calls
    // folder(), which reads this path.
    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/autostart"; }
    XdgAutostart item{folder(), "/opt/kirune/kirune-shot"};
};

TEST(AutostartExec, thePathIsQuotedAndEscapedForTheExecKey) {
    struct Case {
        const char* path;
        const char* value;  // as written in the file
    } cases[] = {
        {"/usr/bin/kirune-shot", R"("/usr/bin/kirune-shot")"},
        {"/home/me/My Apps/kirune-shot", R"("/home/me/My Apps/kirune-shot")"},
        {"/home/me/きるね/kirune-shot", R"("/home/me/きるね/kirune-shot")"},
        // ", `, $ take a backslash inside the quotes.
        {R"(/a"b`c$d/k)", R"("/a\\"b\\`c\\$d/k")"},
        // A backslash: escaped for the quotes, then both for the string value.
        {R"(/a\b/k)", R"("/a\\\\b/k")"},
        {"/100%/k", R"("/100%%/k")"},
        {"/a\nb/k", R"("/a\nb/k")"},
        {"/a'b;c&d|e<f>g~h#i*j?k(l)m/k", R"("/a'b;c&d|e<f>g~h#i*j?k(l)m/k")"},
    };
    // The expected values are raw strings, so the newline case wants a backslash and an n in the
    // file, where the path holds one real line break. A percent sign is doubled because the Exec
    // key uses a single one to start a field code.
    for (const auto& c : cases) EXPECT_EQ(platform::x11::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.value)) << c.path;
}

TEST(AutostartEntryText, hiddenCountsOnlyAsTrueInTheMainGroup) {
    struct Case {
        const char* entry;
        bool hidden;
    } cases[] = {
        {"[Desktop Entry]\nExec=x\n", false},
        {"[Desktop Entry]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden = true\n", true},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nHidden=True\n", false},
        {"[Desktop Entry]\n#Hidden=true\n", false},
        {"[Desktop Entry]\nX-Hidden=true\n", false},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", false},
        {"[Desktop Entry]\r\nHidden=true\r\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::x11::entryHidden(c.entry), c.hidden) << c.entry;
}

TEST_F(Autostart, registerWritesTheEntryAndUnregisterRemovesIt) {
    EXPECT_EQ(item.status(), LoginStatus::notRegistered);
    ASSERT_TRUE(item.registerApp());
    EXPECT_EQ(item.entryPath(), folder() + "/kirune-shot.desktop");
    const QByteArray entry = read(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nName=きるねショット\n"));
    EXPECT_TRUE(entry.contains("\nIcon=kirune-shot\n"));
    EXPECT_EQ(execLine(entry), R"("/opt/kirune/kirune-shot")");
    EXPECT_EQ(item.status(), LoginStatus::enabled);
    // QDir::Hidden makes the listing include dot files, so a leftover temporary file with such a
    // name would be seen too.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"kirune-shot.desktop"})
        << "no temporary file left behind";

    ASSERT_TRUE(item.unregisterApp());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginStatus::notRegistered);
}

TEST_F(Autostart, aHiddenEntryIsNotEnabledAndRegisteringReplacesIt) {
    write(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=/old/path\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginStatus::notRegistered);
    ASSERT_TRUE(item.registerApp());
    EXPECT_EQ(item.status(), LoginStatus::enabled);
    EXPECT_FALSE(read(item.entryPath()).contains("Hidden"));
}

TEST_F(Autostart, anEntryOfTheUsersOwnWithoutHiddenCountsAsEnabled) {
    write(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=kirune-shot --quiet\n");
    EXPECT_EQ(item.status(), LoginStatus::enabled);
}

TEST_F(Autostart, registeringFailsWhenTheFolderCannotBeMade) {
    // A plain file now has the folder's name, so no directory can be made at that path.
    write(dir.path() + "/autostart", "a file where the folder should be");
    EXPECT_FALSE(item.registerApp());
    EXPECT_EQ(item.status(), LoginStatus::notRegistered);
}

TEST(AutostartFolder, followsXdgConfigHomeAndFallsBackToDotConfig) {
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    struct Case {
        QByteArray config;
        QString folder;
    } cases[] = {
        {"/tmp/kirune-config", "/tmp/kirune-config/autostart"},
        {"", home.path() + "/.config/autostart"},
        {"relative/config", home.path() + "/.config/autostart"},
    };
    // One object serves all the cases, so the path has to follow the environment at the time of
    // the call and not at construction.
    XdgAutostart item;
    for (const auto& c : cases) {
        // The empty case stands for a variable that is not set at all.
        if (c.config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(item.entryPath(), c.folder + "/kirune-shot.desktop") << c.config.constData();
    }
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("HOME", savedHome);
}

TEST(AutostartProgram, theRunningBinaryByDefault) {
    QTemporaryDir dir;
    XdgAutostart item(dir.path());
    ASSERT_TRUE(item.registerApp());
    const QByteArray exec = execLine(read(item.entryPath()));
    EXPECT_EQ(exec, "\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"");
    EXPECT_TRUE(QFileInfo(QCoreApplication::applicationFilePath()).isAbsolute());
}

TEST(ToggleLogin, flipsTheStateAndOnlyBeepsWhenThatFails) {
    auto item = std::make_shared<platform::fake::FakeLoginItem>();
    auto sounds = std::make_shared<platform::fake::FakeSounds>();
    platform::setLoginItem(item);
    platform::setSounds(sounds);

    platform::toggleLogin();
    EXPECT_TRUE(platform::loginEnabled());
    platform::toggleLogin();
    EXPECT_FALSE(platform::loginEnabled());
    EXPECT_EQ(sounds->beeps, 0);

    item->failRegister = true;
    platform::toggleLogin();
    EXPECT_FALSE(platform::loginEnabled());
    EXPECT_EQ(sounds->beeps, 1);

    // The state is set directly, so the next toggle takes the unregister branch, and that one is
    // made to fail.
    item->failRegister = false;
    item->registered = true;
    item->failUnregister = true;
    platform::toggleLogin();
    EXPECT_TRUE(platform::loginEnabled());
    EXPECT_EQ(sounds->beeps, 2);
    // Failed attempts count as well: one register succeeded and one failed, and the same holds for
    // unregister.
    EXPECT_EQ(item->registers, 2);
    EXPECT_EQ(item->unregisters, 2);

    // The setters are global to the process, so the fakes are withdrawn before other tests run.
    platform::setLoginItem(nullptr);
    platform::setSounds(nullptr);
}

}  // namespace
