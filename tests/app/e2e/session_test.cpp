// One whole session of the real program, as a user has it: start, a
// capture, the editor opened and closed, a short recording, quit. In the
// sanitizer tree the program is built with the sanitizers, and any report
// they give (a leak at exit included) fails the session.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/e2e/running_app.h"
#include "shortcuts/shortcuts.h"
#include "support/wait.h"
#include "support/xcb_reply.h"

namespace e2e {
namespace {

TEST(Session, StartCaptureEditRecordAndQuitEndCleanly) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X display";
    RunningApp app;
    Desk desk;
    desk.moveTo({960, 900});
    app.process().setProcessChannelMode(QProcess::SeparateChannels);
    auto press = [&](uint32_t id) {
        const auto& key = Shortcuts::actions().at(id - 1).def;
        desk.tap(uint16_t(key.code), key.mods);
    };
    ASSERT_TRUE(app.start());

    press(2);
    const auto shot = app.waitForSaved("スクショ ");
    ASSERT_TRUE(shot);

    press(7);
    const QString name = QFileInfo(*shot).completeBaseName();
    std::optional<XWindow> editor;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const XWindow& w : app.viewableWindows())
            if (!w.overrideRedirect && w.title.startsWith(name)) editor = w;
        return editor.has_value();
    }));
    testsupport::pump(500);
    // Closed as the window manager's close button does.
    xcb_connection_t* c = desk.connection();
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = editor->id;
    close.type = testsupport::atom(c, "WM_PROTOCOLS");
    close.data.data32[0] = testsupport::atom(c, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, editor->id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(c);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const XWindow& w : app.viewableWindows())
            if (w.id == editor->id) return false;
        return true;
    })) << "the editor closes";

    press(6);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.overlay().has_value(); }));
    desk.drag({400, 300}, {900, 650});
    testsupport::pump(1500);
    press(6);
    ASSERT_TRUE(app.waitForSaved("録画 "));

    app.process().terminate();
    ASSERT_TRUE(app.process().waitForFinished(30000));
    const QString said = QString::fromUtf8(app.process().readAllStandardError());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(app.process().exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains("Sanitizer")) << said.toStdString();
    EXPECT_FALSE(said.contains("runtime error")) << said.toStdString();
}

}  // namespace
}  // namespace e2e
