/*
 * Sets up real filesystem objects (plain files, a link, device nodes, a small mounted disk), calls
 * the writers on them and inspects what is left. The replacing writer has to keep the kind of
 * thing at the path, and both writers have to leave nothing partial when they fail. Device nodes
 * and the small disk need root; where they cannot be made, those tests skip.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "file_bytes.h"
#include "platform/file_write.h"
#include "support/small_disk.h"

namespace {

using testfiles::put;
using testfiles::readAll;

// Uses lstat, so a link is reported as a link and not as its target. A path that cannot be
// examined gives 0, which matches none of the kinds compared here.
mode_t kind(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

TEST(AtomicWrite, ReplacesARegularFileAndLeavesNoTemporaryBeside) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    put(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    ASSERT_TRUE(platform::writeFileAtomically(path, "new"));
    EXPECT_EQ(readAll(path), "new");
    // Hidden files are listed too, as a temporary with a leading dot would otherwise go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.json"});
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replacement keeps the file's permissions";
}

TEST(AtomicWrite, FollowsALinkAndKeepsIt) {
    QTemporaryDir dir;
    put(dir.filePath("real"), "old");
    // The target is relative, so it resolves against the link's own folder and not the working
    // directory of the test.
    ASSERT_EQ(::symlink("real", QFile::encodeName(dir.filePath("link")).constData()), 0);
    ASSERT_TRUE(platform::writeFileAtomically(dir.filePath("link"), "new"));
    EXPECT_EQ(kind(dir.filePath("link")), mode_t(S_IFLNK));
    EXPECT_EQ(readAll(dir.filePath("real")), "new");
}

// Copies of /dev/null and /dev/full made with mknod: as root the real ones
// would otherwise be replaced by a regular file.
TEST(AtomicWrite, NeverReplacesADevice) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        unsigned minor;
        bool written;
    };
    // Both nodes use major number 1: minor 3 accepts and discards what is written, minor 7 refuses
    // it for lack of space. One case therefore expects success and the other a failure whose
    // message names the path.
    for (const Case c : {Case{"null", 3, true}, Case{"full", 7, false}}) {
        const QString path = dir.filePath(c.name);
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "making device nodes needs root";
        QString why;
        EXPECT_EQ(platform::writeFileAtomically(path, "line\n", &why), c.written) << c.name;
        EXPECT_EQ(kind(path), mode_t(S_IFCHR)) << c.name << " is still a device";
        if (!c.written) EXPECT_TRUE(why.contains(path)) << why.toStdString();
    }
}

TEST(AtomicWrite, AFullDiskKeepsTheOldContentsAndNoPart) {
    testsupport::SmallDisk disk(64);
    if (!disk.ok()) GTEST_SKIP() << "mounting a small disk needs root";
    const QString path = disk.path() + "/settings";
    // The old contents go in before the disk is filled, while there is still room for them.
    put(path, "old");
    disk.fill();
    QString why;
    EXPECT_FALSE(platform::writeFileAtomically(path, QByteArray(256 * 1024, 'n'), &why));
    EXPECT_EQ(readAll(path), "old");
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
    // A leftover temporary would show up as a third entry; "filler" is what fill() left.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "settings"}));
}

TEST(NewFile, RefusesATakenNameAndLeavesNoShortFile) {
    testsupport::SmallDisk disk(64);
    if (!disk.ok()) GTEST_SKIP() << "mounting a small disk needs root";
    bool exists = false;
    put(disk.path() + "/taken.png", "mine");
    EXPECT_FALSE(platform::writeNewFile(disk.path() + "/taken.png", "other", &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(readAll(disk.path() + "/taken.png"), "mine");
    // The name is free this time, so the failure is one of room. The flag is still true from the
    // call before, so this also shows that it is reset to false.
    EXPECT_FALSE(platform::writeNewFile(disk.path() + "/big.png", QByteArray(256 * 1024, 'x'), &exists));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(QFile::exists(disk.path() + "/big.png"));
}
