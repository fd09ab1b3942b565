// Global shortcuts through the desktop portal on a private headless KDE
// Plasma (5.27), pressed through KDE's own shortcut daemon.
#include "platform/wayland/global_shortcuts_portal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

#include "desktop_session.h"
#include "support/wait.h"

using platform::wayland::GlobalShortcutsSession;

namespace {

// Asks the shortcut daemon for the object paths of its components. An error reply gives an empty
// list, the same as a daemon without components.
QStringList components() {
    auto m = QDBusMessage::createMethodCall("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "allComponents");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    QStringList out;
    if (r.type() != QDBusMessage::ReplyMessage) return out;
    const QDBusArgument arg = r.arguments().value(0).value<QDBusArgument>();
    // Qt hands over an array of object paths still packed, so it is read element by element
    // between beginArray and endArray.
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusObjectPath p;
        arg >> p;
        out << p.path();
    }
    arg.endArray();
    return out;
}

// As if the user pressed the keys: KDE's daemon fires the shortcut.
void press(const QString& component, const QString& id) {
    auto m = QDBusMessage::createMethodCall("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component", "invokeShortcut");
    m << id;
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    // A fatal assertion leaves only this helper: the calling test is marked failed but carries on.
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
}

// The last character of each trigger has to be the key itself, because the first test builds the
// expected description from it.
const std::vector<platform::wayland::Shortcut> kShortcuts = {
    {"CaptureArea", "範囲をキャプチャ", "CTRL+SHIFT+4"},
    {"CaptureScreen", "全画面をキャプチャ", "CTRL+SHIFT+3"},
    {"CaptureWindow", "ウィンドウをキャプチャ", "CTRL+SHIFT+8"},
};

// Each test opens a session of its own and learns its component path by comparing the daemon's
// list before and after. press needs that path.
class GlobalShortcutsOnKde : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("kde"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(GlobalShortcutsSession::available());
        // Has to be read before the session is opened, or the new component would already be in
        // the list and never stand out.
        before_ = components();
        QString error;
        bool done = false;
        GlobalShortcutsSession::open(kShortcuts, [&](std::shared_ptr<GlobalShortcutsSession> s, QString e) {
            session_ = std::move(s);
            error = e;
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
        ASSERT_TRUE(session_) << error.toStdString();
        // Our session is the component that was not there before.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // Every poll asks the daemon afresh, as the component may turn up later than the
            // answer to open.
            for (const QString& c : components())
                if (!before_.contains(c)) component_ = c;
            return !component_.isEmpty();
        }));
    }
    QStringList before_;
    QString component_;
    std::shared_ptr<GlobalShortcutsSession> session_;
};

TEST_F(GlobalShortcutsOnKde, EveryShortcutIsBoundWithItsKeysAndReportsItsIdOnTheMainThread) {
    const auto bound = session_->bound();
    ASSERT_EQ(bound.size(), kShortcuts.size());
    for (size_t i = 0; i < kShortcuts.size(); ++i) {
        // Looked up by id, so the order in which the shortcuts come back does not matter. With
        // equal sizes and every id found, nothing is missing or extra.
        const auto it = std::find_if(bound.begin(), bound.end(), [&](const auto& b) { return b.id == kShortcuts[i].id; });
        ASSERT_NE(it, bound.end()) << kShortcuts[i].id.toStdString();
        // For "CTRL+SHIFT+4" back() is '4', so the description has to read "Ctrl+Shift+4".
        EXPECT_EQ(it->triggerDescription, QString("Ctrl+Shift+") + kShortcuts[i].preferredTrigger.back());
    }
    QStringList got;
    session_->onActivated = [&](QString id) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        got << id;
    };
    press(component_, "CaptureScreen");
    press(component_, "CaptureArea");
    ASSERT_TRUE(testsupport::waitUntil([&] { return got.size() >= 2; })) << got.join(',').toStdString();
    // The wait ends at the second id. This extra time lets a repeated activation arrive, which the
    // exact comparison below would then catch.
    testsupport::pump(300);
    EXPECT_EQ(got, QStringList({"CaptureScreen", "CaptureArea"}));
}

TEST_F(GlobalShortcutsOnKde, NoActivationReachesAClosedOrDroppedSession) {
    int calls = 0;
    session_->onActivated = [&](QString) { ++calls; };
    // Shows that a press does reach the handler while the session is open. Without it, a count
    // that stays the same later would prove nothing.
    press(component_, "CaptureWindow");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    session_->close();
    // press still demands a proper reply after close, so the count stays at 1 although the daemon
    // accepted the call.
    press(component_, "CaptureWindow");
    testsupport::pump(500);
    EXPECT_EQ(calls, 1);
    session_.reset();
    // The daemon may still fire the keys of a session we dropped; nothing runs.
    auto m = QDBusMessage::createMethodCall("org.kde.kglobalaccel", component_, "org.kde.kglobalaccel.Component", "invokeShortcut");
    m << QString("CaptureWindow");
    // The reply is not checked, unlike in press: with the session gone the component may be gone
    // too, and an error is just as good here.
    QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    testsupport::pump(500);
    EXPECT_EQ(calls, 1);
}

}  // namespace
