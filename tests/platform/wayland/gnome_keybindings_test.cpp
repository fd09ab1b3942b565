// GNOME's custom shortcuts in a private key-file GSettings store, read back
// through GNOME's own command-line tool as well as through ours.
#include "platform/wayland/gnome_keybindings.h"

#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

using platform::wayland::GnomeKeybinding;

namespace {

const QString kList = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// This schema has no fixed path. Each shortcut is an instance of it at its own path, so every
// access has to name schema and path together.
const QString kEntry = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// Runs the command-line tool and returns what it prints without the final line break. Strings come
// back in GVariant text form, quotes included, which is why the expected values in the tests carry
// quotes: Terminal is read as 'Terminal'. A failing exit code is recorded, but the output is still
// returned.
QString gsettings(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
QString listValue() { return gsettings({"get", kList, "custom-keybindings"}); }
// The tool takes an instance as "schema:path", followed by the key.
QString entryValue(const QString& path, const QString& key) { return gsettings({"get", kEntry + ':' + path, key}); }

// The test's own writes go through GIO in this process, so that the store
// this process keeps never lags behind a file written by another one.
void setEntry(const QString& path, const char* key, const QString& value) {
    GSettings* s = g_settings_new_with_path(kEntry.toUtf8().constData(), path.toUtf8().constData());
    // A null QString resets the key to its default, while an empty but non-null one would be
    // stored as a value.
    if (value.isNull()) g_settings_reset(s, key);
    else g_settings_set_string(s, key, value.toUtf8().constData());
    g_object_unref(s);
}
void setList(const QStringList& paths) {
    GSettings* s = g_settings_new(kList.toUtf8().constData());
    std::vector<QByteArray> bytes;
    std::vector<const gchar*> strv;
    // strv below only borrows pointers into these byte arrays, so they have to stay alive and
    // unchanged until the list has been set.
    for (const QString& p : paths) bytes.push_back(p.toUtf8());
    for (const auto& b : bytes) strv.push_back(b.constData());
    // GLib finds the end of a string list by its null pointer.
    strv.push_back(nullptr);
    g_settings_set_strv(s, "custom-keybindings", strv.data());
    g_object_unref(s);
    // Waits until the writes of this process have reached the store, since the gsettings tool
    // reads it from another process. SetUp calls setList last, so this covers the entries written
    // before it as well.
    g_settings_sync();
}

struct UserEntry {
    QString path, name, binding, command;
};
// The user's own shortcuts, one of them named much like ours.
const std::vector<UserEntry> kUsers = {
    {kBase + "custom0/", "Terminal", "<Super>t", "gnome-terminal"},
    {kBase + "my-kirune-shot-1/", "Notes", "<Ctrl><Alt>n", "gedit '/home/me/notes.txt'"},
};

// Gives every test the same start: none of our entries and exactly the two user shortcuts. The
// tests then compare against userList_, the user's list as the tool printed it.
class GnomeKeybindings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GLib picks its backend once per process, before the first GSettings.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
    }
    void SetUp() override {
        if (QStandardPaths::findExecutable("gsettings").isEmpty()) GTEST_SKIP() << "gsettings (libglib2.0-bin) is not installed";
        if (!platform::wayland::gnomeKeybindingsAvailable())
            GTEST_SKIP() << "GNOME's media-keys schemas (gnome-settings-daemon-common) are not installed";
        // Resets the values an earlier test may have left. The tests write three shortcuts at
        // most, at indexes 0 to 2, so four paths cover them.
        for (int i = 0; i < 4; ++i)
            for (const char* key : {"name", "binding", "command"})
                setEntry(kBase + "kirune-shot-" + QString::number(i) + '/', key, QString());
        QStringList paths;
        for (const auto& u : kUsers) {
            paths << u.path;
            setEntry(u.path, "name", u.name);
            setEntry(u.path, "binding", u.binding);
            setEntry(u.path, "command", u.command);
        }
        setList(paths);
        userList_ = listValue();
        // Checks the starting point in the tool's own notation. For two paths a and b the list
        // reads ['a', 'b'], and the later comparisons build on that form.
        ASSERT_EQ(userList_, "['" + paths.join("', '") + "']");
    }
    void expectUsersIntact() {
        for (const auto& u : kUsers) {
            EXPECT_EQ(entryValue(u.path, "name"), "'" + u.name + "'");
            EXPECT_EQ(entryValue(u.path, "binding"), "'" + u.binding + "'");
            EXPECT_EQ(entryValue(u.path, "command").toStdString(), gsettingsQuoted(u.command).toStdString());
        }
    }
    // GVariant prints a string in single quotes unless it contains one itself, and then in double
    // quotes. The gedit command is such a case: it comes back as "gedit '/home/me/notes.txt'".
    static QString gsettingsQuoted(const QString& s) {
        return s.contains('\'') ? '"' + s + '"' : "'" + s + "'";
    }
    QString userList_;
};

// The position in this list decides the path: the first is expected at kirune-shot-0, the third at
// kirune-shot-2.
const std::vector<GnomeKeybinding> kOurs = {
    {"きるねショット 範囲", "<Ctrl><Shift>4",
     "gdbus call --session --dest com.kirune.shot --object-path /com/kirune/shot --method com.kirune.shot.Commands.CaptureArea"},
    {"きるねショット 全画面", "<Ctrl><Shift>3",
     "gdbus call --session --dest com.kirune.shot --object-path /com/kirune/shot --method com.kirune.shot.Commands.CaptureScreen"},
    {"きるねショット ウィンドウ", "<Ctrl><Shift>8",
     "gdbus call --session --dest com.kirune.shot --object-path /com/kirune/shot --method com.kirune.shot.Commands.CaptureWindow"},
};

TEST_F(GnomeKeybindings, OursAreAddedAfterTheUsersWhichStayExactlyAsTheyWere) {
    QString why;
    ASSERT_TRUE(platform::wayland::writeGnomeKeybindings(kOurs, &why)) << why.toStdString();
    EXPECT_EQ(platform::wayland::readGnomeKeybindings(), kOurs);
    // GNOME's own tool sees the list and each entry where its settings daemon looks.
    const QString list = listValue();
    // chopped(1) takes off the closing bracket: ['a', 'b'] becomes ['a', 'b' and, with the comma
    // added, has to be the beginning of the longer list. This pins both the order and the text of
    // the user's part.
    EXPECT_TRUE(list.startsWith(userList_.chopped(1) + ", ")) << list.toStdString();
    for (size_t i = 0; i < kOurs.size(); ++i) {
        const QString path = kBase + "kirune-shot-" + QString::number(i) + '/';
        EXPECT_TRUE(list.contains("'" + path + "'")) << list.toStdString();
        EXPECT_EQ(entryValue(path, "name"), "'" + kOurs[i].name + "'");
        EXPECT_EQ(entryValue(path, "binding"), "'" + kOurs[i].binding + "'");
        EXPECT_EQ(entryValue(path, "command"), "'" + kOurs[i].command + "'");
    }
    expectUsersIntact();
}

TEST_F(GnomeKeybindings, WritingAgainChangesOursAndDropsOursNoLongerWanted) {
    QString why;
    ASSERT_TRUE(platform::wayland::writeGnomeKeybindings(kOurs, &why)) << why.toStdString();
    // The shortcut that was at index 1 is now the only one, so it has to move to index 0 with its
    // new binding.
    std::vector<GnomeKeybinding> fewer = {kOurs[1]};
    fewer[0].binding = "<Super><Shift>3";
    ASSERT_TRUE(platform::wayland::writeGnomeKeybindings(fewer, &why)) << why.toStdString();
    EXPECT_EQ(platform::wayland::readGnomeKeybindings(), fewer);
    const QString list = listValue();
    // The exact comparison also shows that the paths with index 1 and 2 have left the list.
    EXPECT_EQ(list, userList_.chopped(1) + ", '" + kBase + "kirune-shot-0/']");
    // A dropped entry leaves no values behind to come back with a later path.
    EXPECT_EQ(entryValue(kBase + "kirune-shot-2/", "binding"), "''");
    // Index 0 held <Ctrl><Shift>4 after the first write, so this value shows that the entry was
    // overwritten.
    EXPECT_EQ(entryValue(kBase + "kirune-shot-0/", "binding"), "'<Super><Shift>3'");
    expectUsersIntact();
}

TEST_F(GnomeKeybindings, RemovingGivesBackExactlyTheUsersList) {
    QString why;
    ASSERT_TRUE(platform::wayland::writeGnomeKeybindings(kOurs, &why)) << why.toStdString();
    ASSERT_TRUE(platform::wayland::removeGnomeKeybindings(&why)) << why.toStdString();
    // Compared as text, so a changed order or a leftover path would show.
    EXPECT_EQ(listValue(), userList_);
    EXPECT_TRUE(platform::wayland::readGnomeKeybindings().empty());
    // Being absent from the list is not enough: the values at the old paths have to be back to
    // their empty default.
    for (size_t i = 0; i < kOurs.size(); ++i)
        EXPECT_EQ(entryValue(kBase + "kirune-shot-" + QString::number(i) + '/', "command"), "''");
    expectUsersIntact();
}

TEST_F(GnomeKeybindings, UnusableValuesAreRefusedAndNothingIsWritten) {
    QString why;
    // One valid shortcut is stored first, so that a refused write has something it could damage.
    ASSERT_TRUE(platform::wayland::writeGnomeKeybindings({kOurs[0]}, &why)) << why.toStdString();
    const QString before = listValue();
    // The first batch starts with a valid shortcut and ends with an empty binding, so it is
    // refused only if the whole batch counts. The others have a blank command, an empty name and a
    // line break in the command.
    const std::vector<GnomeKeybinding> bad[] = {
        {kOurs[1], {"name", "", "true"}},
        {{"name", "<Ctrl>1", " "}},
        {{"", "<Ctrl>1", "true"}},
        {{"name", "<Ctrl>1", "true\nrm -rf ~"}},
    };
    for (const auto& b : bad) {
        // Emptied each round, so that a reason left from the batch before cannot satisfy the check
        // below.
        why.clear();
        EXPECT_FALSE(platform::wayland::writeGnomeKeybindings(b, &why));
        EXPECT_FALSE(why.isEmpty());
        // The list alone would not show an entry overwritten in place, so the values are read back
        // too.
        EXPECT_EQ(listValue(), before);
        EXPECT_EQ(platform::wayland::readGnomeKeybindings(), std::vector<GnomeKeybinding>{kOurs[0]});
    }
    expectUsersIntact();
}

}  // namespace
