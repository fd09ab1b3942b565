/*
 * Checks how Plasma's screenshot keys are read from shortcut file text, switched off and brought
 * back. The tests write a file into the fixture's temporary folder, query SystemKeys by numeric
 * id, flip the keys with switchTo, then look at the file's bytes or at the calls a fake service
 * received. An entry holds three comma-separated fields, the current keys, the default keys and a
 * label, and switching changes the first. SetUp installs bindings without a service; the D-Bus
 * test installs them again with a connection to a bus it starts itself.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/x11/desktop_keys_kde.h"
#include "support/wait.h"
#include "system_keys_fixture.h"

using Shortcuts::KeyCombo;

namespace {

// Plasma's shortcut file in a temporary folder; the shortcut service is left
// out, so nothing reaches the desktop the tests run on.
class KdeKeys : public testsupport::DesktopSystemKeys {
protected:
    // The base SetUp has to run first, because install() hands on the `files` object it creates.
    // The bindings get only a path here; the file does not exist until a test calls write().
    void SetUp() override {
        DesktopSystemKeys::SetUp();
        ASSERT_TRUE(dir.isValid());
        install(platform::x11::kdeBindings(file(), std::nullopt));
    }
    QString file() const { return dir.filePath("kglobalshortcutsrc"); }
    // Opening with WriteOnly truncates, so each call replaces the whole file. The ASSERT leaves
    // only this helper, not the test that called it.
    void write(const QByteArray& text) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that can't be opened reads as empty, so a missing file shows up as a failed
    // comparison in the caller.
    QByteArray read() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// The `\t` in this raw string stays a backslash and a letter, as the text separates alternative
// keys. The entries cover a changed key (Ctrl+Shift+3), one already stopped (none), one with two
// alternatives (_launch), and a foreign group with its own _launch that must stay untouched.
const QByteArray kFile = R"([kwin]
Expose=Ctrl+F9,Ctrl+F9,Toggle Present Windows (Current desktop)

[org.kde.spectacle.desktop]
ActiveWindowScreenShot=Meta+Print,Meta+Print,Capture Active Window
FullScreenScreenShot=Ctrl+Shift+3,Shift+Print,Capture Entire Desktop
RectangularRegionScreenShot=none,Meta+Shift+Print,Capture Rectangular Region
_k_friendly_name=Spectacle
_launch=Print\tMeta+Shift+S,Print,Launch Spectacle

[org.kde.konsole.desktop]
_launch=Ctrl+Alt+T,none,Konsole
)";

TEST_F(KdeKeys, theToolsKeysAreReadAndSwitchedOffAndBackToTheSameFile) {
    write(kFile);
    // Ctrl reads as 0x0100, Shift as 0x0200 and Meta as 0x1000, so Ctrl+Shift+3 becomes key code
    // 20 with 0x0300, and Meta+Shift+Print becomes 105 with 0x1200.
    const KeyCombo cmdShift3{20, 0x0300, "3"}, print{105, 0, "⎙"}, ctrlShiftPrint{105, 0x1200, "⎙"};
    EXPECT_TRUE(SystemKeys::isEnabled("28"));
    EXPECT_EQ(SystemKeys::combo("28"), cmdShift3);
    EXPECT_FALSE(SystemKeys::isEnabled("30"));
    EXPECT_EQ(SystemKeys::combo("30"), ctrlShiftPrint) << "off, it shows its default";
    EXPECT_TRUE(SystemKeys::isEnabled("184"));
    // _launch lists two alternatives, and the first one, Print, is the key shown.
    EXPECT_EQ(SystemKeys::combo("184"), print);
    // These two ids read as off although ActiveWindowScreenShot has a key in the file, so that
    // entry counts for neither.
    for (const char* id : {"29", "31"}) EXPECT_FALSE(SystemKeys::isEnabled(id)) << id;
    EXPECT_TRUE(clashes(20, 0x0300));

    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    const QByteArray off = read();
    // Only the first field turns into none; the default and the label keep their text.
    EXPECT_TRUE(off.contains("FullScreenScreenShot=none,Shift+Print,Capture Entire Desktop\n")) << off.constData();
    EXPECT_TRUE(off.contains("_launch=none,Print,Launch Spectacle\n")) << off.constData();
    EXPECT_TRUE(off.contains("[org.kde.konsole.desktop]\n_launch=Ctrl+Alt+T,none,Konsole\n"));

    switchTo(true);
    // RectangularRegionScreenShot was none before switching off, so switching on must not fall
    // back to its default Meta+Shift+Print.
    EXPECT_EQ(read(), kFile) << "the user's keys come back and what they stopped stays stopped";
    EXPECT_TRUE(clashes(20, 0x0300));
}

TEST_F(KdeKeys, withoutTheToolsGroupItsDefaultsCountAndTheGroupIsAddedOnSwitching) {
    write("[kwin]\nExpose=Ctrl+F9,Ctrl+F9,Toggle Present Windows\n");
    // With no group in the file the defaults apply: Shift+Print, Meta+Shift+Print and Print, in
    // the order of ids 28, 30 and 184.
    EXPECT_EQ(SystemKeys::activeCombos(),
              (std::vector<KeyCombo>{{105, 0x0200, "⎙"}, {105, 0x1200, "⎙"}, {105, 0, "⎙"}}));
    switchTo(false);
    EXPECT_FALSE(SystemKeys::anyEnabled());
    // The file ended in a single line end, so an empty line is put in before the new group.
    EXPECT_TRUE(read().startsWith("[kwin]\nExpose=Ctrl+F9,Ctrl+F9,Toggle Present Windows\n\n[org.kde.spectacle.desktop]\n"));
    switchTo(true);
    EXPECT_EQ(SystemKeys::activeCombos().size(), 3u);
    // There was no earlier key to restore, so the current field gets the same text as the default
    // field.
    EXPECT_TRUE(read().contains("RectangularRegionScreenShot=Meta+Shift+Print,Meta+Shift+Print,Capture Rectangular Region\n"));
}

// Stands for the shortcut service: takes the calls it is sent.
class FakeShortcutService final : public QDBusVirtualObject {
public:
    struct Call {
        QStringList action;
        QList<int> keys;
    };
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves other messages to Qt's own handling. The key list arrives as a
    // QDBusArgument and needs qdbus_cast, while the string list converts directly. Returning true
    // counts the call as handled although no reply is sent.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
        if (m.interface() != "org.kde.KGlobalAccel" || m.member() != "setForeignShortcut" || m.arguments().size() != 2)
            return false;
        calls.push_back({m.arguments()[0].toStringList(), qdbus_cast<QList<int>>(m.arguments()[1])});
        return true;
    }
    std::vector<Call> calls;
};

// A bus of the test's own, so the desktop the tests run on hears nothing.
TEST_F(KdeKeys, aRunningShortcutServiceIsToldEachChangedAction) {
    QProcess daemon;
    // --nofork keeps the daemon as this QProcess's own child, so terminate() below reaches it.
    // --print-address makes it write the bus address to standard output, which is the line read
    // next.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "no private bus";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two names give two separate connections, so the calls really travel over the bus. The
        // inner block ends the life of these objects before their names are disconnected.
        QDBusConnection service = QDBusConnection::connectToBus(address, "kde-keys-service");
        QDBusConnection client = QDBusConnection::connectToBus(address, "kde-keys-client");
        ASSERT_TRUE(service.isConnected() && client.isConnected());
        FakeShortcutService fake;
        ASSERT_TRUE(service.registerService("org.kde.kglobalaccel"));
        ASSERT_TRUE(service.registerVirtualObject("/kglobalaccel", &fake));
        write(kFile);
        install(platform::x11::kdeBindings(file(), client));

        switchTo(false);
        // Two calls are expected, not three: the region key was already none, so nothing changed
        // for it. Waiting runs the event loop, which the fake needs to receive messages in this
        // same process.
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.calls.size() == 2; }));
        EXPECT_EQ(fake.calls[0].action,
                  (QStringList{"org.kde.spectacle.desktop", "FullScreenScreenShot", "Spectacle", "Capture Entire Desktop"}));
        // An empty key list is how the service hears that an action is off.
        EXPECT_TRUE(fake.calls[0].keys.isEmpty());
        EXPECT_EQ(fake.calls[1].action.value(1), "_launch");

        switchTo(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.calls.size() == 4; }));
        EXPECT_EQ(fake.calls[2].keys, QList<int>{(Qt::CTRL | Qt::SHIFT | Qt::Key_3).toCombined()});
        // Both alternatives of _launch come back in their order, though only Print is shown as its
        // key.
        EXPECT_EQ(fake.calls[3].keys, (QList<int>{Qt::Key_Print, (Qt::META | Qt::SHIFT | Qt::Key_S).toCombined()}));
        // The fake is declared after the connections and so destroyed before them; it is taken off
        // the bus while it still exists.
        service.unregisterObject("/kglobalaccel");
    }
    QDBusConnection::disconnectFromBus("kde-keys-service");
    QDBusConnection::disconnectFromBus("kde-keys-client");
    daemon.terminate();
    daemon.waitForFinished(5000);
}

}  // namespace

namespace {
// Bytes outside our own lines stay as they were: a Latin-1 comment, a
// byte-order mark, CR LF line ends.
TEST_F(KdeKeys, switchingRewritesOnlyTheLinesItOwnsByteForByte) {
    const QByteArray bom = "\xEF\xBB\xBF";
    // The literal is split because a hex escape takes in every hex digit that follows, and `\xDFe`
    // would be read as one number.
    const QByteArray latin1 = "# Gr\xFC\xDF" "e\r\n";
    // The head uses CR LF and the tool's group plain LF, so line ends can't be normalised for the
    // whole file without failing the comparison.
    const QByteArray before = bom + "[kwin]\r\n" + latin1 + "Expose=Ctrl+F9,Ctrl+F9,Expose\r\n\r\n" + kFile.mid(kFile.indexOf("[org.kde.spectacle"));
    write(before);
    switchTo(false);
    const QByteArray off = read();
    EXPECT_TRUE(off.startsWith(bom + "[kwin]\r\n" + latin1 + "Expose=Ctrl+F9,Ctrl+F9,Expose\r\n\r\n")) << off.constData();
    switchTo(true);
    EXPECT_EQ(read(), before);
}
}  // namespace

namespace {
// The file as other programs leave it: CR LF ends, spaces after a line or
// around "=", the group under the name older versions used. The keys read
// as they are, switching off stops them in their own group, and off then on
// gives the file back byte for byte.
TEST_F(KdeKeys, offThenOnGivesBackAnyFileByteForByte) {
    auto crlf = [](QByteArray t) { return t.replace("\n", "\r\n"); };
    const QByteArray group = kFile.mid(kFile.indexOf("[org.kde.spectacle"));
    // Cut before the konsole group, so that replacing "_launch=" below changes the tool's line
    // alone.
    const QByteArray tool = group.left(group.indexOf("[org.kde.konsole"));
    QByteArray oldGroup = tool;
    oldGroup.replace("[org.kde.spectacle.desktop]", "[spectacle]");
    QByteArray spaced = tool;
    spaced.replace("Capture Entire Desktop\n", "Capture Entire Desktop  \n").replace("_launch=", "_launch = ");
    const struct {
        const char* name;
        QByteArray file;
        const char* header;  // the group the keys live in
    } cases[] = {
        {"CR LF throughout", crlf(kFile), "[org.kde.spectacle.desktop]"},
        {"the old group with CR LF", crlf("[kwin]\nExpose=Ctrl+F9,Ctrl+F9,Expose\n\n" + oldGroup), "[spectacle]"},
        {"the old group's header with a trailing space",
         "[kwin]\nExpose=Ctrl+F9,Ctrl+F9,Expose\n\n" + QByteArray(oldGroup).replace("[spectacle]", "[spectacle] "),
         "[spectacle]"},
        {"trailing spaces and spaces around =", spaced, "[org.kde.spectacle.desktop]"},
    };
    const KeyCombo cmdShift3{20, 0x0300, "3"}, print{105, 0, "⎙"};
    // The cases share one settings store and one bindings object, so each also shows that nothing
    // from the case before leaks in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        EXPECT_TRUE(SystemKeys::isEnabled("28"));
        EXPECT_EQ(SystemKeys::combo("28"), cmdShift3);
        EXPECT_FALSE(SystemKeys::isEnabled("30"));
        EXPECT_EQ(SystemKeys::combo("184"), print);
        switchTo(false);
        EXPECT_FALSE(SystemKeys::anyEnabled());
        const QByteArray off = read();
        // The count is case-sensitive, so "Spectacle" in labels is left out and only the header
        // matches. A second group added on switching would raise it from 1 to 2.
        EXPECT_EQ(off.count("spectacle"), QByteArray(c.file).count("spectacle")) << "no second group: " << off.constData();
        EXPECT_TRUE(off.contains("none,Shift+Print,Capture Entire Desktop")) << off.constData();
        // A rewritten line must keep its own kind of line end, so no carriage return may be lost
        // or added.
        EXPECT_EQ(off.count('\r'), QByteArray(c.file).count('\r'));
        switchTo(true);
        EXPECT_EQ(read(), c.file);
        // A second round shows that the first left nothing in the file or the store that changes
        // the outcome.
        switchTo(false);
        switchTo(true);
        EXPECT_EQ(read(), c.file) << "and again";
    }
}
}  // namespace
