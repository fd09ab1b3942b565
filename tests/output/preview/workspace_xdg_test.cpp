#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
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
    void open(const QUrl& url) { urls << url; }
};

// Answers as a file manager does on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// A private session bus for the whole program, so no real file manager answers.
class PrivateBus {
public:
    PrivateBus() {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
        ok = QDBusConnection::sessionBus().isConnected();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    QProcess daemon;
    bool ok = false;
};

class XdgWorkspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { QDesktopServices::setUrlHandler("file", &catcher, "open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }
    static inline PrivateBus* bus = nullptr;
    UrlCatcher catcher;
    platform::x11::XdgWorkspace ws;
};

TEST_F(XdgWorkspaceTest, OpensTheFileWithTheDefaultApplication) {
    ws.open("/tmp/スクショ 1.png");
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/スクショ 1.png")});
}

TEST_F(XdgWorkspaceTest, RevealAsksTheFileManagerToSelectTheFile) {
    if (!bus->ok) GTEST_SKIP() << "no dbus-daemon";
    FakeFileManager fm;
    QDBusConnection c = QDBusConnection::sessionBus();
    ASSERT_TRUE(c.registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(c.registerService("org.freedesktop.FileManager1"));
    ws.reveal("/tmp/a b/スクショ 1.png");
    EXPECT_TRUE(testsupport::waitUntil([&] { return !fm.shown.isEmpty(); }));
    EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile("/tmp/a b/スクショ 1.png").toString()});
    testsupport::pump(100);
    EXPECT_TRUE(catcher.urls.isEmpty());
    c.unregisterService("org.freedesktop.FileManager1");
    c.unregisterObject("/org/freedesktop/FileManager1");
}

TEST_F(XdgWorkspaceTest, RevealWithoutAFileManagerOpensTheFolder) {
    if (!bus->ok) GTEST_SKIP() << "no dbus-daemon";
    ws.reveal("/tmp/a b/スクショ 1.png");
    EXPECT_TRUE(testsupport::waitUntil([&] { return !catcher.urls.isEmpty(); }));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/a b")});
}

}  // namespace

#include "workspace_xdg_test.moc"
