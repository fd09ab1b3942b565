/*
 * Checks how desktop entries are found, read and turned into a command line, and finally runs one.
 * The steps build on each other: a line is split by the quoting rules, field codes are replaced in
 * the resulting words, entries are looked up in the data folders, and openWith() joins all of this
 * to start a program. The central rule is that a file name stays one argument with its characters
 * unchanged, whatever it contains. The lookup tests redirect the XDG variables to temporary
 * folders, so installed applications play no part.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/x11/workspace_entry.h"
#include "platform/x11/workspace_xdg.h"
#include "support/wait.h"

namespace {

using platform::x11::DesktopEntry;

// `args` is empty (nullopt) for a line that must be refused, which differs from a line that yields
// an empty list.
struct SplitCase {
    const char* name;
    QString exec;
    std::optional<QStringList> args;
};

class ExecSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ExecSplit, FollowsTheQuotingRules) { EXPECT_EQ(platform::x11::execArguments(GetParam().exec), GetParam().args); }

// Runs of spaces and tabs separate words. Inside quotes a backslash gives the plain character for
// a quote, dollar sign, backslash or backtick. Quotes may begin within a word, so a"b c"d is the
// single word "ab cd", and an empty pair still counts as an argument. An open quote or a blank
// line gives no command at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExecSplit,
    ::testing::Values(SplitCase{"plain", "tray  -a\tb", QStringList{"tray", "-a", "b"}},
                      SplitCase{"quotedProgram", R"("/opt/My Tray/tray" --x)", QStringList{"/opt/My Tray/tray", "--x"}},
                      SplitCase{"escapesInQuotes", R"(tray "say \"hi\" \$HOME \\ \`x\`")",
                                QStringList{"tray", R"(say "hi" $HOME \ `x`)"}},
                      SplitCase{"quotesJoinAWord", R"(tray a"b c"d)", QStringList{"tray", "ab cd"}},
                      SplitCase{"emptyQuotedArgument", R"(tray "")", QStringList{"tray", ""}},
                      SplitCase{"unterminated", R"(tray "open)", std::nullopt},
                      SplitCase{"blank", "   ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name that a shell would split, expand and run.
const QString hostile = QStringLiteral("/tmp/a b/$(touch pwned) %f `id`;.png");

// `command` is the full argument list to expect, with the program first.
struct CommandCase {
    const char* name;
    QString exec;
    QStringList command;
};

class ExecExpand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ExecExpand, HandsTheFileAsOneUntouchedArgument) {
    // The fields are, in order, the entry's own path, its name, its icon, the command line and the
    // working folder, empty here.
    DesktopEntry e{"/apps/com.kirune.tray.desktop", "Tray", "tray-icon", GetParam().exec, {}};
    // The name itself contains %f, so this also shows that inserted text is not searched for codes
    // again; a second pass would put the path inside itself.
    EXPECT_EQ(platform::x11::commandFor(e, hostile), GetParam().command);
}

// The file codes %f, %F, %u and %U all insert the plain path here, also within an option as in
// --open=%u. %i becomes two words, --icon and the icon name, %c the application's name and %k the
// entry's path. A line without a file code gets the file at the end. %d and %m disappear without
// leaving an empty argument, and %% becomes one percent sign.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExecExpand,
    ::testing::Values(CommandCase{"file", "tray %f", {"tray", hostile}},
                      CommandCase{"fileList", "tray %F --bg", {"tray", hostile, "--bg"}},
                      CommandCase{"urlInsideAnOption", "tray --open=%u", {"tray", "--open=" + hostile}},
                      CommandCase{"urlList", "tray %U", {"tray", hostile}},
                      CommandCase{"iconNameAndEntry", "tray %i %c %k %f",
                                  {"tray", "--icon", "tray-icon", "Tray", "/apps/com.kirune.tray.desktop", hostile}},
                      CommandCase{"noFileCodeAppends", "tray --quiet", {"tray", "--quiet", hostile}},
                      CommandCase{"deprecatedDroppedPercentKept", "tray %d %m 100%% %f", {"tray", "100%", hostile}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no icon name, %i must drop the --icon word too; left alone it would take the file as its
// value.
TEST(ExecExpand, IconCodeWithoutIconVanishes) {
    DesktopEntry e{"/x.desktop", "Tray", "", "tray %i %f", {}};
    EXPECT_EQ(platform::x11::commandFor(e, "/f.png"), (QStringList{"tray", "/f.png"}));
    // A line that cannot be split makes the whole command fail, rather than running the part that
    // could be read.
    e.exec = "tray \"unterminated";
    EXPECT_EQ(platform::x11::commandFor(e, "/f.png"), std::nullopt);
}

// Desktop entries in a temporary XDG_DATA_HOME and one system data folder.
class DesktopEntries : public ::testing::Test {
protected:
    // Saves the user's folder and sets up the two search roots. The relative path at the front of
    // the system list is there to be skipped, as the specification accepts absolute paths only.
    void SetUp() override {
        savedHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", (QStringLiteral("relative/ignored:") + system.path()).toUtf8());
    }
    // The variables apply to the whole process, so they are put back before the temporary folders
    // vanish with the fixture.
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedHome);
        qunsetenv("XDG_DATA_DIRS");
    }
    // Creates the applications folder if needed and writes <id>.desktop into it. Opening for
    // writing empties an existing file, so calling it again with the same id replaces the entry.
    // Returns the path, which is also what the lookup is expected to answer.
    static QString write(const QString& root, const QString& id, const QByteArray& text) {
        QDir().mkpath(root + "/applications");
        const QString path = root + "/applications/" + id + ".desktop";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir home, system;
    QByteArray savedHome;
};

TEST_F(DesktopEntries, UserFolderComesBeforeTheSystemFolders) {
    // Exactly two folders in this order; the relative one is gone.
    EXPECT_EQ(platform::x11::applicationDirs(),
              (QStringList{home.path() + "/applications", system.path() + "/applications"}));
    // The entry exists in the system folder alone at first and is found there. Adding one with the
    // same id to the user's folder must change the answer at once, so an earlier result may not be
    // remembered.
    const QString sys = write(system.path(), "com.kirune.tray", "[Desktop Entry]\nType=Application\nExec=sys %f\n");
    EXPECT_EQ(platform::x11::findDesktopEntry("com.kirune.tray"), sys);
    const QString mine = write(home.path(), "com.kirune.tray", "[Desktop Entry]\nType=Application\nExec=mine %f\n");
    EXPECT_EQ(platform::x11::findDesktopEntry("com.kirune.tray"), mine);
    EXPECT_EQ(platform::x11::findDesktopEntry("com.kirune.other"), std::nullopt);
}

// A hidden entry in the user's folder ends the search instead of passing it on. That is how a user
// switches off an application which the system folder still offers.
TEST_F(DesktopEntries, HiddenOrUnlaunchableEntryMeansNotInstalled) {
    write(system.path(), "com.kirune.tray", "[Desktop Entry]\nType=Application\nExec=sys %f\n");
    write(home.path(), "com.kirune.tray", "[Desktop Entry]\nType=Application\nHidden=true\nExec=x\n");
    EXPECT_EQ(platform::x11::findDesktopEntry("com.kirune.tray"), std::nullopt);

    // Three ways an entry cannot be launched: it is a link, it has no command, or its keys stand
    // in a group other than the main one.
    for (const QByteArray text : {QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.com\n"),
                                  QByteArray("[Desktop Entry]\nType=Application\nName=No command\n"),
                                  QByteArray("[Other Group]\nType=Application\nExec=tray\n")}) {
        // Rewrites the same file in each round, so the loop tests one entry at a time.
        const QString p = write(home.path(), "com.kirune.odd", text);
        EXPECT_EQ(platform::x11::readDesktopEntry(p), std::nullopt) << text.constData();
        EXPECT_EQ(platform::x11::findDesktopEntry("com.kirune.odd"), std::nullopt) << text.constData();
    }
    EXPECT_EQ(platform::x11::findDesktopEntry("../applications/com.kirune.tray"), std::nullopt);
}

// The translated name comes first and another group with its own Exec and Name comes last; neither
// may replace the values of the main group. The \s in the name is the format's escape for a space.
TEST_F(DesktopEntries, ReadsTheMainGroupWithItsEscapes) {
    const QString p = write(home.path(), "com.kirune.tray",
                            "# comment\n[Desktop Entry]\nName[ja]=トレイ\nName=Kirune\\sTray\nIcon=tray\n"
                            "Type=Application\nPath=/srv\nExec=\"/opt/k tray/run\" --file=%f\n"
                            "[Desktop Action New]\nExec=other\nName=New\n");
    const auto e = platform::x11::readDesktopEntry(p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, QStringLiteral("Kirune Tray"));
    EXPECT_EQ(e->icon, QStringLiteral("tray"));
    EXPECT_EQ(e->workDir, QStringLiteral("/srv"));
    // The quotes keep the space in the program's path, and the file replaces %f inside the --file=
    // word.
    EXPECT_EQ(platform::x11::commandFor(*e, "/f.png"), (QStringList{"/opt/k tray/run", "--file=/f.png"}));
}

// Starts a small script through the entry and lets it report what it received. Its report shows
// the arguments exactly as they arrived and whether a startup token was passed on.
TEST_F(DesktopEntries, OpenWithRunsTheEntryWithoutShellOrStartupToken) {
    QTemporaryDir work;
    const QString out = work.path() + "/args.txt";
    const QString script = work.path() + "/tray.sh";
    {
        // The inner block ends the file's life, so the script is flushed and closed before
        // anything tries to run it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes one argument per line, then the token in brackets, into a .part file and renames
        // it at the end. The rename makes the report appear complete, so the wait below cannot
        // read half of it.
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'\nprintf '[%s]\\n' \"$DESKTOP_STARTUP_ID\" >> '" +
                 out + ".part'\nmv '" + out + ".part' '" + out + "'\n")
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString entry = write(home.path(), "com.kirune.tray",
                                ("[Desktop Entry]\nType=Application\nExec=\"" + script + "\" --add %f\n").toUtf8());
    // Set in this process so that a child would inherit it unless openWith() removes it.
    qputenv("DESKTOP_STARTUP_ID", "should-not-pass");
    platform::x11::XdgWorkspace ws;
    const auto app = ws.application("com.kirune.tray");
    ASSERT_EQ(app, entry);
    // A shell would run the part in $( ), split at the space and stop at the semicolon. The file
    // need not exist, as the script just prints its name.
    const QString file = work.path() + "/$(touch pwned) a;b.png";
    EXPECT_TRUE(ws.openWith(file, *app));
    qunsetenv("DESKTOP_STARTUP_ID");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(out); }));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is one line after --add, and the empty brackets mean that no token came through.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "--add\n" + file + "\n[]\n");
    // Had a shell run the touch, its file would be in the work folder or the current one, so both
    // are checked.
    EXPECT_FALSE(QFile::exists(work.path() + "/pwned"));
    EXPECT_FALSE(QFile::exists("pwned"));
}

// Fails at two different stages: the first entry cannot be read, while the second reads well but
// names a program that cannot be started. Both must give false, so that the caller learns of it.
TEST_F(DesktopEntries, OpenWithFailsForAnEntryThatCannotRun) {
    platform::x11::XdgWorkspace ws;
    EXPECT_FALSE(ws.openWith("/f.png", home.path() + "/missing.desktop"));
    const QString entry = write(home.path(), "com.kirune.tray",
                                "[Desktop Entry]\nType=Application\nExec=/nonexistent/tray-program %f\n");
    EXPECT_FALSE(ws.openWith("/f.png", entry));
}

}  // namespace
