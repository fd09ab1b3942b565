/*
 * Checks which folder pictures are saved in and how it is shown to the user. A choice stored under
 * "saveDir" is used while that folder exists; otherwise the standard folder applies, which is
 * derived from the home and the desktop's user-dirs.dirs list. Most tests point the home at a
 * temporary directory through a process-wide override and must clear it again, because the last
 * test needs the real $HOME lookup. The lists are written to disk before SaveFolder is asked, and
 * the answers are expected to follow the disk from one call to the next.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "output/save_folder.h"
#include "shortcuts/defaults.h"

namespace {

class SaveFolderTest : public ::testing::Test {
protected:
    // The store is kept as a member so that tests can look at the raw "saveDir" entry beside what
    // SaveFolder makes of it.
    void SetUp() override {
        store = std::make_shared<platform::MemorySettings>();
        platform::setSettings(store);
        SaveFolder::setHomeForTesting(home.path());
    }
    void TearDown() override { SaveFolder::setHomeForTesting({}); }
    QTemporaryDir home;
    std::shared_ptr<platform::MemorySettings> store;
};

}  // namespace

TEST_F(SaveFolderTest, WithoutAChoiceTheStandardFolderIsUsed) {
    EXPECT_EQ(SaveFolder::standard(), home.path() + "/Pictures/きるねショット");
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    EXPECT_FALSE(SaveFolder::isCustom());
    // The standard folder does not exist yet here either. Missing refers to a chosen folder only,
    // so a fresh installation gives no warning.
    EXPECT_FALSE(SaveFolder::isMissing());
    EXPECT_EQ(SaveFolder::display(), "~/Pictures/きるねショット");
    EXPECT_EQ(SaveFolder::chosenDisplay(), "");
}

TEST_F(SaveFolderTest, AMissingChoiceFallsBackAndStaysStored) {
    const QString gone = home.path() + "/unplugged/disk";
    SaveFolder::set(gone);
    // The path used and the path chosen part ways here: url() gives the fallback, while the
    // setting and chosenDisplay() keep the user's folder.
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    EXPECT_TRUE(SaveFolder::isMissing());
    EXPECT_TRUE(SaveFolder::isCustom());
    EXPECT_EQ(store->value("saveDir").toString(), gone);
    EXPECT_EQ(SaveFolder::chosenDisplay(), "~/unplugged/disk");
    // When the folder comes back it is used again.
    ASSERT_TRUE(QDir().mkpath(gone));
    // Nothing was set again in between, so existence has to be looked up on each call and not
    // remembered from the first.
    EXPECT_EQ(SaveFolder::url(), gone);
    EXPECT_FALSE(SaveFolder::isMissing());
}

TEST_F(SaveFolderTest, TheStandardFolderChosenExplicitlyIsNotMissing) {
    ASSERT_TRUE(QDir().mkpath(SaveFolder::standard()));
    SaveFolder::set(SaveFolder::standard());
    EXPECT_FALSE(SaveFolder::isMissing());
    EXPECT_EQ(SaveFolder::url(), SaveFolder::standard());
    // Clearing the choice removes the key altogether, which is how "no choice" differs from a
    // stored path.
    SaveFolder::set(std::nullopt);
    EXPECT_FALSE(store->contains("saveDir"));
}

// The time uses dots, as in "2026-12-18 10.00.00", because the stamp becomes part of a file name.
// The anchors rule out anything before or after it.
TEST(Stamp, HasTheFileNamePattern) {
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\.\\d{2}$").match(output::stamp()).hasMatch()) << output::stamp().toStdString();
}

namespace {

// One user-dirs.dirs content and the standard folder it must lead to. A missing file and an empty
// one are separate cases, hence the optional; the content is a byte array because some cases hold
// NULs or invalid UTF-8.
struct UserDirsCase {
    const char* what;
    std::optional<QByteArray> file;  // none: no user-dirs.dirs at all
    QString standard;                // "~" stands for the home
};

class StandardFolder : public testing::TestWithParam<UserDirsCase> {};

}  // namespace

// The desktop names the pictures folder in ~/.config/user-dirs.dirs; every
// case that names none lands in ~/Pictures.
TEST_P(StandardFolder, isTheDesktopsPicturesFolderElsePictures) {
    const UserDirsCase& c = GetParam();
    QTemporaryDir home;
    SaveFolder::setHomeForTesting(home.path());
    if (c.file) {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
        // The file object lives only in this block: leaving it closes the file and flushes the
        // bytes, so standard() reads the complete list.
        QFile f(home.path() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*c.file);
    }
    QString expected = c.standard;
    // Only the leading "~" is replaced: "~/Pictures" becomes the temporary home followed by
    // "/Pictures", while "/srv/shared photos" stays as it is.
    if (expected.startsWith("~")) expected = home.path() + expected.mid(1);
    EXPECT_EQ(SaveFolder::standard(), expected) << c.what;
    // There is no fixture to clear the override here, so each case does it itself.
    SaveFolder::setHomeForTesting({});
}

// A line counts only if its value is quoted, closed, valid text and either absolute or below
// "$HOME/"; the bare home is refused too. A line that fails is skipped without spoiling a later
// good one, and of two good lines the later wins. The folder need not exist yet. Cases with a NUL
// pass their length, 16 or 33 bytes, because QByteArray would otherwise stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    UserDirs, StandardFolder,
    testing::Values(
        UserDirsCase{"a Japanese desktop's folder", QByteArray("# written by xdg-user-dirs-update\n"
                                                               "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                                                               "XDG_PICTURES_DIR=\"$HOME/画像\"\n"
                                                               "XDG_VIDEOS_DIR=\"$HOME/ビデオ\"\n"),
                     "~/画像/きるねショット"},
        UserDirsCase{"a quoted path with spaces and an escaped quote",
                     QByteArray("XDG_PICTURES_DIR=\"$HOME/My Pictures/\\\"2026\\\"\"\n"),
                     "~/My Pictures/\"2026\"/きるねショット"},
        UserDirsCase{"a path outside the home", QByteArray("XDG_PICTURES_DIR=\"/srv/shared photos\"\n"),
                     "/srv/shared photos/きるねショット"},
        UserDirsCase{"the last line wins", QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_PICTURES_DIR=\"$HOME/ピクチャ\"\n"),
                     "~/ピクチャ/きるねショット"},
        UserDirsCase{"spaces around the line", QByteArray("  XDG_PICTURES_DIR = \"$HOME/画像\"  \n"),
                     "~/画像/きるねショット"},
        UserDirsCase{"no file", std::nullopt, "~/Pictures/きるねショット"},
        UserDirsCase{"an empty file", QByteArray(""), "~/Pictures/きるねショット"},
        UserDirsCase{"no pictures line", QByteArray("XDG_MUSIC_DIR=\"$HOME/音楽\"\n"), "~/Pictures/きるねショット"},
        UserDirsCase{"a commented-out line", QByteArray("#XDG_PICTURES_DIR=\"$HOME/画像\"\n"),
                     "~/Pictures/きるねショット"},
        UserDirsCase{"unquoted", QByteArray("XDG_PICTURES_DIR=$HOME/画像\n"), "~/Pictures/きるねショット"},
        UserDirsCase{"a relative path", QByteArray("XDG_PICTURES_DIR=\"画像\"\n"), "~/Pictures/きるねショット"},
        UserDirsCase{"$HOME glued to a name", QByteArray("XDG_PICTURES_DIR=\"$HOMEPICS\"\n"),
                     "~/Pictures/きるねショット"},
        UserDirsCase{"an unclosed quote", QByteArray("XDG_PICTURES_DIR=\"$HOME/画像\n"), "~/Pictures/きるねショット"},
        UserDirsCase{"a folder switched off (the home itself)", QByteArray("XDG_PICTURES_DIR=\"$HOME/\"\n"),
                     "~/Pictures/きるねショット"},
        UserDirsCase{"bytes that are not text", QByteArray("\xff\xfe\x00XDG_PICTURES\x00", 16),
                     "~/Pictures/きるねショット"},
        // Read as text these would name another folder (U+FFFD, or a cut name).
        UserDirsCase{"a Latin-1 byte in the path", QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder-\xe9t\xe9\"\n"),
                     "~/Pictures/きるねショット"},
        UserDirsCase{"a NUL in the path", QByteArray("XDG_PICTURES_DIR=\"$HOME/Bil\0der\"\n", 33),
                     "~/Pictures/きるねショット"},
        UserDirsCase{"a good line after a bad one",
                     QByteArray("XDG_PICTURES_DIR=\"$HOME/\xe9\"\nXDG_PICTURES_DIR=\"$HOME/画像\"\n"),
                     "~/画像/きるねショット"},
        UserDirsCase{"a folder not made yet", QByteArray("XDG_PICTURES_DIR=\"$HOME/new/画像\"\n"),
                     "~/new/画像/きるねショット"}));

// A pictures folder that is yet to be made is accepted, but one that can never be made is not:
// first the path itself is a regular file, then its parent is.
TEST_F(SaveFolderTest, APicturesFolderThatIsAFileOrAFileInPlaceOfTheListCountsAsNone) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    const QString list = home.path() + "/.config/user-dirs.dirs";
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_PICTURES_DIR=\"$HOME/notes.txt\"\n");
    // Closing flushes the list before standard() reads it, and lets the same object be opened
    // again below.
    f.close();
    QFile notes(home.path() + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    EXPECT_EQ(SaveFolder::standard(), home.path() + "/Pictures/きるねショット");
    f.setFileName(list);
    // Opening for writing only truncates, so the second list replaces the first instead of
    // following it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_PICTURES_DIR=\"$HOME/notes.txt/deeper\"\n");
    f.close();
    EXPECT_EQ(SaveFolder::standard(), home.path() + "/Pictures/きるねショット");
    // A pipe in place of the list: read as a file, it would block for good.
    ASSERT_TRUE(QFile::remove(list));
    // The regular file had to be removed first, since mkfifo fails on an existing path. No writer
    // ever opens the pipe, so an ordinary open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    EXPECT_EQ(SaveFolder::standard(), home.path() + "/Pictures/きるねショット");
}

TEST_F(SaveFolderTest, TheStandardFolderFollowsARenamedPicturesFolder) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    QFile f(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_PICTURES_DIR=\"$HOME/画像\"\n");
    f.close();
    // With nothing chosen, the folder used and both display texts must all follow the list, or the
    // user would be shown another folder than the one written to.
    EXPECT_EQ(SaveFolder::url(), home.path() + "/画像/きるねショット");
    EXPECT_EQ(SaveFolder::display(), "~/画像/きるねショット");
    EXPECT_EQ(SaveFolder::standardDisplay(), "~/画像/きるねショット");
}

// The desktop's libraries read $HOME, and so does the configuration beside
// it; the user database only speaks where $HOME is not set.
TEST(SaveFolderHome, IsHomeWhereItIsSetElseTheUserDatabase) {
    const QByteArray before = qgetenv("HOME");
    QTemporaryDir other;
    qputenv("HOME", QFile::encodeName(other.path()));
    EXPECT_EQ(SaveFolder::home(), other.path());
    EXPECT_EQ(SaveFolder::standard(), other.path() + "/Pictures/きるねショット");
    // home() has just answered with the other directory; it must now notice the change, so the
    // value can't be cached.
    qunsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw);
    EXPECT_EQ(SaveFolder::home(), QString::fromLocal8Bit(pw->pw_dir));
    // A relative path would depend on the current directory, so it is treated like an unset
    // variable and the user database answers again.
    qputenv("HOME", "relative/path");  // not a home
    EXPECT_EQ(SaveFolder::home(), QString::fromLocal8Bit(pw->pw_dir));
    qputenv("HOME", before);
}
