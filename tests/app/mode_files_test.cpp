// What the command-line modes leave on disk when the place they are given
// is unusable: never a replaced device, a partial picture or a success.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/small_disk.h"

namespace {

struct Outcome {
    int status;
    QString err;
};

Outcome run(const QStringList& args, const QString& cwd = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables go, so the modes have to work without a display and without a Qt platform
    // chosen by the caller.
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(KIRUNE_SHOT_BIN, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// Every picture left in `dir` decodes whole.
void expectOnlyWholePictures(const QString& dir) {
    // Loading decodes the picture, so a file cut off midway is found here even if its name and
    // header are in order.
    for (const QString& name : QDir(dir).entryList({"*.png"}, QDir::Files)) {
        QImage img;
        EXPECT_TRUE(img.load(dir + "/" + name)) << name.toStdString() << " is partial";
    }
    EXPECT_TRUE(QDir(dir).entryList({"*.XXXXXX", ".*"}, QDir::Files | QDir::Hidden).isEmpty()) << "temporary files left";
}

}  // namespace

TEST(ModeFiles, PermNeverReplacesADevice) {
    QTemporaryDir dir;
    const QString node = dir.filePath("null");
    // Character device 1, 3 is the null device on Linux. A private node is made for this, so a
    // failure cannot damage the system's own /dev/null.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    EXPECT_EQ(run({"--perm", node}).status, 0);
    struct stat st {};
    // lstat() does not follow links, so a symbolic link put in the node's place would be noticed
    // too.
    ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a regular file";
}

TEST(ModeFiles, AnEmptyDirectoryIsAnError) {
    // An empty path could easily be taken for the current folder. Running in an empty one makes
    // any file written that way visible.
    QTemporaryDir cwd;
    for (const char* option : {"--icons", "--selftest"}) {
        const Outcome r = run({option, ""}, cwd.path());
        EXPECT_NE(r.status, 0) << option;
        EXPECT_FALSE(r.err.isEmpty()) << option << " says nothing";
        EXPECT_TRUE(QDir(cwd.path()).isEmpty()) << option << " wrote into the current folder";
    }
}

TEST(ModeFiles, SelftestIntoAFileFailsOnStandardError) {
    QTemporaryDir dir;
    const QString file = dir.filePath("not-a-folder");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Outcome r = run({"--selftest", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("not-a-folder")) << r.err.toStdString();
}

TEST(ModeFiles, AFullDiskFailsTheRunAndLeavesOnlyWholePictures) {
    struct Case {
        const char* option;
        int kilobytes;
    };
    // Each size must stay too small for the full output of its mode, otherwise the run succeeds
    // and the expected failure never comes.
    for (const Case c : {Case{"--selftest", 600}, Case{"--icons", 48}}) {
        // A new disk for each case, so one mode's files take no room from the next.
        testsupport::SmallDisk disk(c.kilobytes);
        if (!disk.ok()) GTEST_SKIP() << "mounting a small disk needs root";
        const Outcome r = run({c.option, disk.path()});
        EXPECT_EQ(r.status, 1) << c.option;
        EXPECT_TRUE(r.err.contains(disk.path())) << c.option << ": the message names the file: " << r.err.toStdString();
        expectOnlyWholePictures(disk.path());
    }
}

// Arguments are handed over as raw bytes, as a shell would.
TEST(ModeFiles, APathThatIsNotValidTextIsRefusedNotRenamed) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/report-\xff\xfe.txt";
    // QProcess takes its arguments as QString and would encode them anew, so the bytes ff and fe,
    // which are not valid UTF-8, are passed by fork and exec instead.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::setenv("LANG", "C.UTF-8", 1);
        const char* argv[] = {KIRUNE_SHOT_BIN, "--perm", path.constData(), nullptr};
        ::execv(KIRUNE_SHOT_BIN, const_cast<char**>(argv));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // 2 is the program's own refusal; 127 would mean that it could not be started at all.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "written under another name: " << QDir(dir.path()).entryList().join(",").toStdString();
}
