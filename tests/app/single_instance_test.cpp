// One copy per user and display: which display names are one display, and
// a lock that nothing left in its place (by another user, a crash, a full
// disk) can hold against a new start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/single_instance.h"

namespace {

using app::sessionKey;

// The three values sessionKey takes, in its order: X display, Wayland display and runtime folder.
struct Names {
    const char* x11;
    const char* wayland;
    const char* runtime;
};

TEST(SessionKey, NamesOfOneDisplayGiveOneKey) {
    // The screen number after the dot is ignored, "unix" means the same as no host, leading zeros
    // do not count and the host's letter case does not matter. A bare Wayland name is looked up in
    // the runtime folder, so "wayland-1" with /run/user/1000 equals the full path, also with
    // doubled or trailing slashes.
    const std::vector<std::pair<Names, Names>> same{
        {{":85", "", ""}, {":85.0", "", ""}},
        {{":85", "", ""}, {"unix:85", "", ""}},
        {{":85", "", ""}, {"unix:85.1", "", ""}},
        {{":85", "", ""}, {":085", "", ""}},
        {{"Host.example:3.0", "", ""}, {"host.example:3", "", ""}},
        {{"", "wayland-1", "/run/user/1000"}, {"", "/run/user/1000/wayland-1", "/run/user/1000"}},
        {{"", "wayland-1", "/run/user/1000/"}, {"", "/run/user/1000//wayland-1", "/run/user/1000"}},
        // An X display wins over the Wayland socket, as the X backend then runs.
        {{":85", "wayland-0", "/run/user/1000"}, {":85", "", ""}},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(sessionKey(a.x11, a.wayland, a.runtime), sessionKey(b.x11, b.wayland, b.runtime))
            << a.x11 << a.wayland << " vs " << b.x11 << b.wayland;

    // Pairs that must not share a lock, or a copy on one display would keep another from starting.
    // ":8" and ":85" catch a comparison by prefix, /tmp/wayland-1 is the same name in another
    // folder, and the last pair shows that a Wayland 1 and an X 1 stay apart.
    const std::vector<std::pair<Names, Names>> different{
        {{":85", "", ""}, {":86", "", ""}},
        {{":8", "", ""}, {":85", "", ""}},
        {{"localhost:10.0", "", ""}, {":10", "", ""}},  // a forwarded display is another server
        {{"", "wayland-1", "/run/user/1000"}, {"", "wayland-2", "/run/user/1000"}},
        {{"", "wayland-1", "/run/user/1000"}, {"", "/tmp/wayland-1", "/run/user/1000"}},
        {{"", "wayland-1", "/run/user/1000"}, {":1", "", ""}},
    };
    for (const auto& [a, b] : different)
        EXPECT_NE(sessionKey(a.x11, a.wayland, a.runtime), sessionKey(b.x11, b.wayland, b.runtime))
            << a.x11 << a.wayland << " vs " << b.x11 << b.wayland;
}

// The key names a file in the lock folder, so a slash in it would point into some other folder.
TEST(SessionKey, IsOneFileNameWhateverTheDisplayHolds) {
    for (const QString& name : {QString(":0"), QString("../../etc:0"), QString("a/b:1.0"), QString("/x/../y:2"),
                                QString(":1 ; rm"), QString::fromUtf8("ディスプレイ:3")}) {
        const QString key = sessionKey(name, "", "");
        EXPECT_FALSE(key.contains('/')) << key.toStdString();
        EXPECT_FALSE(key.contains(' ')) << key.toStdString();
    }
    EXPECT_FALSE(sessionKey("", "../../wayland-0", "/run/user/1").contains('/'));
}

// Gives each test a fresh folder. runtime() only names a path in it, so tests that want the folder
// to exist beforehand create it themselves.
class Lock : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString runtime() const { return dir.path() + "/runtime"; }
};

TEST_F(Lock, ASecondCopyOfOneDisplayIsRefusedAndAnotherDisplayIsNot) {
    QDir().mkpath(runtime());
    app::SingleInstance first(sessionKey(":85", "", ""), {runtime()});
    ASSERT_TRUE(first.acquire());
    // The first lock is still held here, since it lasts as long as its object, and this is another
    // spelling of the same display.
    app::SingleInstance second(sessionKey("unix:85.0", "", ""), {runtime()});
    EXPECT_FALSE(second.acquire());
    app::SingleInstance other(sessionKey(":86", "", ""), {runtime()});
    EXPECT_TRUE(other.acquire());
}

TEST_F(Lock, WhatIsLeftUnderTheLocksNameNeverBlocksTheStart) {
    // Puts something in the place of the lock file. The second path is a folder away from the
    // locks, for links to point into.
    struct Leftover {
        const char* name;
        std::function<void(const QString& path, const QString& outside)> make;
    };
    // The assertion inside leaves only this lambda, not the test that calls it.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The contents with a pid use the one of this running test, so a start that took any live
    // process named in the file for the holder would be refused. The links lead outside the lock
    // folder, where a start that followed them would overwrite "precious" or create "nowhere".
    const std::vector<Leftover> cases{
        {"garbage", [&](const QString& p, const QString&) { write(p, "\x01\xff garbage\n\n\n"); }},
        {"an empty file", [&](const QString& p, const QString&) { write(p, ""); }},
        {"a live process of another host",
         [&](const QString& p, const QString&) { write(p, QByteArray::number(::getpid()) + "\nkirune-shot\nelsewhere\n"); }},
        {"our own pid", [&](const QString& p, const QString&) { write(p, QByteArray::number(::getpid()) + "\n"); }},
        {"a directory", [](const QString& p, const QString&) { QDir().mkpath(p + "/inner"); }},
        {"a dangling link", [](const QString& p, const QString& o) { QFile::link(o + "/nowhere", p); }},
        {"a link to a file", [&](const QString& p, const QString& o) {
             write(o + "/precious", "keep me");
             QFile::link(o + "/precious", p);
         }},
        {"an unreadable file", [&](const QString& p, const QString&) {
             write(p, "x");
             ::chmod(QFile::encodeName(p).constData(), 0);
         }},
    };
    for (const Leftover& c : cases) {
        QTemporaryDir root;
        const QString folder = root.path() + "/runtime", outside = root.path() + "/outside";
        QDir().mkpath(outside);
        QString path;
        {
            QDir().mkpath(folder);
            // A first instance is used only to learn the name of the lock file. The block ends its
            // life, and with it the lock, before the leftover is put there.
            app::SingleInstance probe(":85", {folder});
            ASSERT_TRUE(probe.acquire());
            path = probe.path();
        }
        // The name has to be free, as neither a link nor a folder can be made over an existing
        // file.
        QFile::remove(path);
        c.make(path, outside);
        app::SingleInstance instance(":85", {folder});
        EXPECT_TRUE(instance.acquire()) << c.name;
        // The same path as before shows that the leftover was dealt with and not avoided by
        // locking somewhere else.
        EXPECT_EQ(instance.path(), path) << c.name;
        app::SingleInstance second(":85", {folder});
        // Starting is not enough: the lock taken in the leftover's place must still keep out a
        // second copy.
        EXPECT_FALSE(second.acquire()) << c.name;
        // A link was not followed: what it pointed at is as it was, and nothing appeared outside.
        if (QFile::exists(outside + "/precious")) {
            QFile f(outside + "/precious");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "keep me") << c.name;
        }
        EXPECT_FALSE(QFile::exists(outside + "/nowhere")) << c.name;
    }
}

TEST_F(Lock, AFolderOthersMayWriteIsPassedOverForTheNextOne) {
    const QString shared = dir.path() + "/shared", mine = dir.path() + "/mine";
    // mkpath's permissions are cut by the umask, so the mode is set explicitly afterwards.
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    app::SingleInstance instance(":85", {shared, mine});
    ASSERT_TRUE(instance.acquire());
    // The second folder did not exist before, so acquire also created it, and the mode below must
    // keep everyone but its owner out.
    EXPECT_TRUE(instance.path().startsWith(mine + "/")) << instance.path().toStdString();
    EXPECT_TRUE(QDir(shared).isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(mine).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link in place of the folder is not ours either.
    const QString linked = dir.path() + "/linked";
    QFile::link(shared, linked);
    // Another key, because the first instance still holds the lock for :85 in the folder both end
    // up using.
    app::SingleInstance viaLink(":86", {linked, mine});
    ASSERT_TRUE(viaLink.acquire());
    EXPECT_TRUE(viaLink.path().startsWith(mine + "/"));
}

TEST_F(Lock, WithNowhereToLockTheCopyStillStarts) {
    const QString file = dir.path() + "/a-file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Neither entry can serve as a folder: the first is a plain file and the second would lie
    // below it. The start is then allowed without a lock, and the empty path is how that shows.
    app::SingleInstance instance(":85", {file, file + "/below"});
    EXPECT_TRUE(instance.acquire());
    EXPECT_TRUE(instance.path().isEmpty());
}

TEST_F(Lock, ACopyThatIsKilledLetsTheNextStartRun) {
    QDir().mkpath(runtime());
    // The pipe tells the parent when the child holds the lock; without it the parent could try
    // first and win.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        app::SingleInstance held(":85", {runtime()});
        const char b = held.acquire() ? 1 : 0;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &b, 1);
        // The child must never return from here, or it would go on running the tests as a second
        // copy of this process. It stays until it is killed, so no destructor gets to release the
        // lock.
        for (;;) ::pause();
    }
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    ASSERT_EQ(b, 1);
    {
        // Shows that the lock is really held across processes before the kill, so the success
        // afterwards means something.
        app::SingleInstance second(":85", {runtime()});
        EXPECT_FALSE(second.acquire());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned by now, so the child is gone and the system has closed its files.
    // Trying right after the kill could still meet the old lock.
    app::SingleInstance next(":85", {runtime()});
    EXPECT_TRUE(next.acquire());
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
