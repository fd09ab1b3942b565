// sway's window list and commands over its IPC socket, on a private headless sway with windows
// of a real Qt Wayland client.
#include "platform/wayland/sway_ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <future>

#include "support/wait.h"
#include "support/sway_test.h"

using platform::wayland::SwayView;
using platform::wayland::swayAvailable;
using platform::wayland::swayRun;
using platform::wayland::swayViews;

namespace {

// Windows of a real client are opened, rearranged by sway commands and read back through
// swayViews(), front to back. A command's effect may show only after it returns, so
// viewsOnceTitled() polls the list until it matches. window() likewise waits until its title is
// listed, so that later commands can pick the window by title. The fixture keeps the windows it
// opened and kills them in TearDown(). The last test instead points SWAYSOCK at sockets that never
// answer and expects a refusal with a reason.
class SwayIpcTest : public testsupport::SwayTest {
protected:
    void TearDown() override {
        for (auto& w : windows_) {
            w->kill();
            w->waitForFinished(5000);
        }
    }
    // A window, once sway lists it (its first frame may be painted before sway maps it).
    QProcess* window(const QString& title) {
        windows_.push_back(session_->startWindow(title));
        EXPECT_TRUE(windows_.back()) << "the window " << title.toStdString() << " did not show";
        const bool listed = testsupport::waitUntil([&] {
            for (const SwayView& v : views())
                if (v.title == title) return true;
            return false;
        });
        EXPECT_TRUE(listed) << "sway never listed " << title.toStdString();
        // The window stays owned by windows_; callers must not delete it.
        return windows_.back().get();
    }
    std::vector<SwayView> views() {
        QString why;
        auto v = swayViews(&why);
        EXPECT_TRUE(v) << why.toStdString();
        // A failed call is recorded above and then counts as an empty list, so polling can go on.
        return v.value_or(std::vector<SwayView>{});
    }
    // Waits until the views, by title front to back, are `titles` (and, where given, their
    // rectangles `rects`: sway lays windows out after a command returns); then returns them.
    std::vector<SwayView> viewsOnceTitled(const QStringList& titles, const std::vector<QRect>& rects = {}) {
        // Kept outside the polling lambda, so the last list seen is there for the failure message
        // and the return value.
        std::vector<SwayView> seen;
        auto describe = [&] {
            QStringList now;
            for (const SwayView& v : seen)
                now << QStringLiteral("%1 %2,%3 %4x%5").arg(v.title).arg(v.rect.x()).arg(v.rect.y()).arg(v.rect.width()).arg(v.rect.height());
            return now;
        };
        const bool settled = testsupport::waitUntil([&] {
            seen = views();
            QStringList now;
            std::vector<QRect> placed;
            for (const SwayView& v : seen) {
                now << v.title;
                placed.push_back(v.rect);
            }
            // The whole lists are compared, so order matters and an extra or missing view fails.
            // Empty `rects` leaves the places unchecked.
            return now == titles && (rects.empty() || placed == rects);
        });
        EXPECT_TRUE(settled) << "views: " << describe().join(", ").toStdString();
        // This is returned after a timeout too, so callers check the size before they index it.
        return seen;
    }
    void run(const QString& command) {
        QString why;
        EXPECT_TRUE(swayRun(command, &why)) << command.toStdString() << ": " << why.toStdString();
    }

    std::vector<std::unique_ptr<QProcess>> windows_;
};

TEST_F(SwayIpcTest, AWindowIsListedWithItsProcessAndRectangle) {
    QProcess* w = window("kirune view one");
    ASSERT_TRUE(w);
    // The only tiled window fills the whole 1920x1080 output.
    const auto list = viewsOnceTitled({"kirune view one"}, {QRect(0, 0, 1920, 1080)});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pid, w->processId());
    EXPECT_EQ(list[0].appId, "kirune-test-window");
    EXPECT_TRUE(list[0].focused);
    EXPECT_FALSE(list[0].floating);
    EXPECT_GT(list[0].id, 0);
}

TEST_F(SwayIpcTest, ViewsComeFrontToBackWithTheirDecorations) {
    ASSERT_TRUE(window("back"));
    // Opened last, it takes the right half and the focus, and so comes first in the list.
    ASSERT_TRUE(window("front"));
    // Two tiled halves; the one opened last has the focus.
    auto list = viewsOnceTitled({"front", "back"}, {QRect(960, 0, 960, 1080), QRect(0, 0, 960, 1080)});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].focused);

    // A floating window with a title bar stays above the focused tiled one, title bar included.
    run("[title=\"^back$\"] floating enable, border normal, resize set 400 300, move position 100 120");
    // With the focus on the tiled window, "back" can come first only because it floats.
    run("[title=\"^front$\"] focus");
    list = viewsOnceTitled({"back", "front"}, {QRect(100, 120, 400, 300), QRect(0, 0, 1920, 1080)});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].floating);
    EXPECT_FALSE(list[0].focused);
    EXPECT_TRUE(list[1].focused);

    // Full screen covers everything: sway shows nothing else on that workspace.
    run("[title=\"^front$\"] fullscreen enable");
    // The floating window must leave the list too, although it was above this one before.
    viewsOnceTitled({"front"}, {QRect(0, 0, 1920, 1080)});
}

TEST_F(SwayIpcTest, HiddenWorkspacesAndTabsAreLeftOut) {
    ASSERT_TRUE(window("shown tab"));
    ASSERT_TRUE(window("hidden tab"));
    // The layout applies to the container that holds the matched window, so both windows become
    // tabs of it.
    run("[title=\"^hidden tab$\"] layout tabbed");
    run("[title=\"^shown tab$\"] focus");
    viewsOnceTitled({"shown tab"});
    // The shown tab leaves for a workspace that is not visible, which brings the remaining one to
    // the front here.
    run("[title=\"^shown tab$\"] move container to workspace kirune-aside");
    viewsOnceTitled({"hidden tab"});
    // Switching workspaces reverses the picture: the moved window shows and the one left behind is
    // hidden.
    run("workspace kirune-aside");
    viewsOnceTitled({"shown tab"});
    // Windows open on the current workspace, so it is set back for whatever runs next.
    run("workspace 1");
}

TEST_F(SwayIpcTest, CommandsReportSwaysErrors) {
    QString why;
    EXPECT_TRUE(swayRun("workspace 1", &why)) << why.toStdString();
    // The first command is valid and the second is not: one failure in the chain is enough for
    // false.
    EXPECT_FALSE(swayRun("workspace 1; no_such_command now", &why));
    EXPECT_TRUE(why.contains("no_such_command")) << why.toStdString();
    EXPECT_TRUE(swayAvailable());
}

TEST_F(SwayIpcTest, ASilentOrMissingSocketGivesUpInsteadOfHanging) {
    // The variable belongs to the whole process and is put back at the end for later tests.
    const QByteArray real = qgetenv("SWAYSOCK");
    QTemporaryDir dir;
    // A socket that accepts and never answers.
    const QByteArray path = dir.filePath("silent.sock").toLocal8Bit();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // `addr` starts zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes connections into this queue without accept(), so a client can connect
    // and send but waits for its reply in vain.
    ASSERT_EQ(listen(listener, 4), 0);
    for (const QByteArray& sock : {path, dir.filePath("none.sock").toLocal8Bit(), QByteArray()}) {
        qputenv("SWAYSOCK", sock);
        // The calls run on another thread so that the wait below can notice a hang.
        auto asked = std::async(std::launch::async, [] {
            QString why;
            // Each call is made only if the one before gave false, so `any` is false only after
            // all three have given up.
            const bool any = swayAvailable() || swayViews(&why) || swayRun("workspace 1", &why);
            return std::make_pair(any, why);
        });
        // The limit covers the three calls together, not each one.
        ASSERT_EQ(asked.wait_for(std::chrono::seconds(60)), std::future_status::ready) << sock.toStdString();
        const auto [any, why] = asked.get();
        EXPECT_FALSE(any) << sock.toStdString();
        EXPECT_FALSE(why.isEmpty()) << sock.toStdString();
    }
    close(listener);
    qputenv("SWAYSOCK", real);
}

}  // namespace
