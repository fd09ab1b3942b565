/*
 * Tests how XdgWorkspace opens a file and shows it in its folder, and what it reports back.
 * Revealing first asks a file manager over D-Bus and falls back to an opener program run on the
 * folder; opening runs the opener on the file and falls back to Qt. The outside world is replaced
 * throughout: a private bus, a fake file manager, small shell scripts as openers and a handler
 * that catches file URLs. Answers come through callbacks, so most tests wait until an optional has
 * been filled.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/x11/workspace_xdg.h"
#include "support/wait.h"

namespace {

// Catches what would go to the user's default application.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices finds it by its name at run time.
    void open(const QUrl& url) { urls << url; }
};

// Answers as a file manager does on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Name and parameter types form the D-Bus method that callers look for, so they must stay as
    // they are. The second argument, a startup id, is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// A private session bus for the whole program, so no real file manager answers.
class PrivateBus {
public:
    // The daemon prints its address on standard output, and that line goes into the environment.
    // This must happen before the first use of sessionBus(), because Qt connects once and keeps
    // that connection. If the daemon does not start or answer, `ok` stays false and the tests that
    // need the bus skip themselves.
    PrivateBus() {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
        ok = QDBusConnection::sessionBus().isConnected();
    }
    ~PrivateBus() {
        // The daemon runs until it is stopped; waiting afterwards lets the process end before its
        // QProcess is destroyed.
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    QProcess daemon;
    bool ok = false;
};

class XdgWorkspaceTest : public ::testing::Test {
protected:
    // One bus serves the whole suite, since the process holds on to its first session connection
    // and could not follow a new bus for each test.
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    // File URLs that Qt would pass to the desktop go to this test's catcher instead. The handler
    // is removed in TearDown, before the catcher is destroyed.
    void SetUp() override { QDesktopServices::setUrlHandler("file", &catcher, "open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }
    static inline PrivateBus* bus = nullptr;
    UrlCatcher catcher;
    platform::x11::XdgWorkspace ws;
};


TEST_F(XdgWorkspaceTest, RevealAsksTheFileManagerToSelectTheFile) {
    if (!bus->ok) GTEST_SKIP() << "no dbus-daemon";
    FakeFileManager fm;
    QDBusConnection c = QDBusConnection::sessionBus();
    // The object is registered before the name, so it is ready to answer as soon as the service
    // can be found.
    ASSERT_TRUE(c.registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(c.registerService("org.freedesktop.FileManager1"));
    ws.reveal("/tmp/a b/スクショ 1.png", {});
    // The fake lives in this same thread, so its slot can run only while the event loop is being
    // pumped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !fm.shown.isEmpty(); }));
    EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile("/tmp/a b/スクショ 1.png").toString()});
    // Leaves time for a late fallback, so that an empty catcher really means the folder was not
    // opened as well.
    testsupport::pump(100);
    EXPECT_TRUE(catcher.urls.isEmpty());
    // The connection outlives this test. With the name still taken, the later tests without a file
    // manager would find one.
    c.unregisterService("org.freedesktop.FileManager1");
    c.unregisterObject("/org/freedesktop/FileManager1");
}

// An opener in the test's own folder: records its argument, exits with `code`.
QString opener(const QTemporaryDir& dir, int code) {
    const QString path = dir.filePath("opener");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Writes its first argument to `asked` in its own folder, found through $0. printf adds no
    // newline, so the content can be compared exactly.
    f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/asked\"\nexit " + QByteArray::number(code) + "\n");
    // Closed before it is used, so the script is complete on disk and not held open for writing
    // when it is started.
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The opener's exit status says whether an application took the file, so
// that "nothing opens it" can be told to the user.
TEST_F(XdgWorkspaceTest, OpensTheFileWithTheDefaultApplicationAndTellsWhetherAnythingDid) {
    // 0 means the file was taken; 3 and 4 are two different failures that must both be reported as
    // false.
    for (int code : {0, 3, 4}) {
        QTemporaryDir dir;
        platform::x11::XdgWorkspace workspace(opener(dir, code));
        // An optional tells "not answered yet" from "answered with false", which a plain bool
        // could not.
        std::optional<bool> opened;
        workspace.open("/tmp/a b/スクショ 1.mp4", [&](bool o) { opened = o; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return opened.has_value(); })) << code;
        EXPECT_EQ(*opened, code == 0) << code;
        // The script writes this file before it exits, and the answer depends on its exit status,
        // so the content is ready by now.
        QFile asked(dir.filePath("asked"));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(asked.readAll()), "/tmp/a b/スクショ 1.mp4");
    }
    // Without the opener, Qt's own way.
    platform::x11::XdgWorkspace none("/nonexistent/opener");
    std::optional<bool> opened;
    none.open("/tmp/スクショ 1.png", [&](bool o) { opened = o; });
    // No wait is needed: when the opener cannot be started, the handler and the callback have both
    // run by the time open() returns.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/スクショ 1.png")});
    EXPECT_EQ(opened, true);
}

// With no file manager on the bus the opener is asked for the folder, so it receives "/tmp/a b"
// and not the file. Its exit status then decides the answer, as it does for opening.
TEST_F(XdgWorkspaceTest, RevealWithoutAFileManagerOpensTheFolderAndTellsWhetherAnythingDid) {
    if (!bus->ok) GTEST_SKIP() << "no dbus-daemon";
    for (int code : {0, 3, 4}) {
        QTemporaryDir dir;
        platform::x11::XdgWorkspace workspace(opener(dir, code));
        std::optional<bool> shown;
        workspace.reveal("/tmp/a b/スクショ 1.png", [&](bool s) { shown = s; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown.has_value(); })) << code;
        EXPECT_EQ(*shown, code == 0) << code;
        QFile asked(dir.filePath("asked"));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(asked.readAll()), "/tmp/a b");
    }
    // No opener at all.
    platform::x11::XdgWorkspace none("/nonexistent/opener");
    std::optional<bool> shown;
    none.reveal("/tmp/a b/スクショ 1.png", [&](bool s) { shown = s; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.has_value(); }));
    // Here a missing opener means failure, whereas open() above reports success through Qt's
    // handler.
    EXPECT_FALSE(*shown);
}

TEST_F(XdgWorkspaceTest, AnOpenerThatKeepsRunningHasShownTheFolder) {
    if (!bus->ok) GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir dir;
    const QString path = dir.filePath("opener");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Stands for an opener that stays in the foreground with the folder it shows. Waiting for its
    // exit status would hold back the answer for those 8 seconds.
    f.write("#!/bin/sh\nsleep 8\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    platform::x11::XdgWorkspace workspace(path);
    std::optional<bool> shown;
    workspace.reveal("/tmp/x.png", [&](bool s) { shown = s; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.has_value(); }));
    // A program that is still running counts as success, because one that found nothing to open
    // the folder with would have exited with an error.
    EXPECT_TRUE(*shown);
}

}  // namespace

#include "workspace_xdg_test.moc"
