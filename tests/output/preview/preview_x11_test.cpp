/*
 * Runs the preview on a real X display, where the server and window manager decide about stacking,
 * focus and drops. The fixture installs the real screen service but a fake workspace, so opening
 * and revealing are recorded instead of starting programs; one test swaps in the real workspace to
 * get true button states. Input goes through the server, so tests first wait until a window is
 * viewable and afterwards wait for the panel to react. The expected position relies on a screen
 * 1080 pixels high.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <X11/keysym.h>

#include "output/preview_panel.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/workspace_xdg.h"
#include "preview_fixture.h"
#include "x_input.h"

namespace {

// Another application's window that takes dropped files.
class DropTarget : public QWidget {
public:
    // Without this Qt delivers no drag events to the widget.
    DropTarget() { setAcceptDrops(true); }
    QList<QUrl> urls;
    // Raw bytes of the format file managers use to tell copying from moving: the operation on the
    // first line, then the file URLs.
    QByteArray copyInstruction;
    // Stays at IgnoreAction until a drop arrives, so the later check for CopyAction cannot pass by
    // default.
    Qt::DropAction action = Qt::IgnoreAction;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Accepting the enter event is what makes a drop possible; a drag without URLs is left
        // unaccepted and never reaches dropEvent.
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        urls = e->mimeData()->urls();
        copyInstruction = e->mimeData()->data("x-special/gnome-copied-files");
        action = e->dropAction();
        e->acceptProposedAction();
    }
};

class PreviewOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running on platforms without X windows, such
        // as offscreen.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X test display";
        platform::setScreenService(std::make_shared<platform::x11::QtScreenService>());
        workspace = std::make_shared<platform::fake::FakeWorkspace>();
        platform::setWorkspace(workspace);
        // Parks the pointer away from the lower left corner, where the preview appears, so a test
        // starts with the pointer off the panel.
        x.moveTo({900, 500});
    }
    // A failed assertion must not leave a button held on the shared display.
    void TearDown() override {
        // Covers both buttons that the tests press, the left one (1) and the right one (3).
        x.release(1);
        x.release(3);
    }
    // Global coordinates, because the server is told where to move on the screen and not within a
    // widget.
    QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    std::shared_ptr<platform::fake::FakeWorkspace> workspace;
    xinput::Display x;
};

// A normal window gets the focus first; it is the reference for both the stacking and the focus
// checks.
TEST_F(PreviewOnDisplay, FloatsAboveTheFocusedWindowWithoutTakingTheFocus) {
    QWidget normal;
    ASSERT_TRUE(xinput::focusNormalWindow(normal, x));
    output::PreviewPanel preview;
    preview.show(previewtest::picture(1440, 900), QStringLiteral("/s/a.png"), 1.0);
    const xcb_window_t id = preview.panel()->winId();
    // show() only asks for the window; the server maps it later, and its stacking means nothing
    // until then.
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.viewable(id); }));
    // An override-redirect window is left alone by the window manager, which therefore neither
    // places it nor gives it the focus.
    EXPECT_TRUE(x.overrideRedirect(id));
    EXPECT_GT(x.stackIndex(id), x.stackIndex(normal.winId()));
    // Bottom-left of the screen, 20 in from the work area's corner.
    const QRect frame = preview.panel()->geometry();
    EXPECT_EQ(frame.size(), QSize(240, 194));
    EXPECT_EQ(frame.left(), 20);
    // QRect::bottom() is y + height - 1, so 1 is added to get the real edge, 1060. With a height
    // of 194 the panel starts at y = 866.
    EXPECT_EQ(frame.bottom() + 1, 1080 - 20);

    // Pointing and pressing on it leaves the focus where it was.
    ASSERT_TRUE(x.moveOnto(centreOf(preview.thumbnail()), id));
    x.click(centreOf(preview.thumbnail()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview.panel() == nullptr; }));
    EXPECT_EQ(workspace->opened, QStringList{"/s/a.png"});
    // Focus changes arrive late and asynchronously, so the loop runs a little longer before
    // concluding that none happened.
    testsupport::pump(200);
    // Asks the server and then Qt; the two keep separate notions of the active window and both
    // must be unchanged.
    EXPECT_EQ(x.focus(), xcb_window_t(normal.winId()));
    EXPECT_TRUE(normal.isActiveWindow());
}

TEST_F(PreviewOnDisplay, ButtonPressedThroughTheServerRunsItsAction) {
    QWidget normal;
    ASSERT_TRUE(xinput::focusNormalWindow(normal, x));
    output::PreviewPanel preview;
    preview.show(previewtest::picture(800, 600), QStringLiteral("/s/a.mp4"), 1.0);
    // A click sent before the window is mapped would land on whatever lies below it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.viewable(preview.panel()->winId()); }));
    const QList<kit::SymbolButton*> buttons = preview.buttons();
    // A movie without a tray has play, folder and close, which makes index 1 the folder button.
    // The count is asserted first so the index is valid.
    ASSERT_EQ(buttons.size(), 3);
    x.click(centreOf(buttons[1]));  // reveal
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview.panel() == nullptr; }));
    EXPECT_EQ(workspace->revealed, QStringList{"/s/a.mp4"});
    EXPECT_EQ(x.focus(), xcb_window_t(normal.winId()));
}

TEST_F(PreviewOnDisplay, DraggingTheThumbnailOutDropsTheFileAndKeepsThePreview) {
    DropTarget target;
    // Its centre is around (1100, 450), well clear of the preview, so the drag really leaves the
    // panel.
    target.setGeometry(900, 300, 400, 300);
    target.show();
    output::PreviewPanel preview;
    preview.show(previewtest::picture(1440, 900), QStringLiteral("/tmp/スクショ 1.png"), 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Besides being visible, the target must be where Qt thinks it is. A window manager may
        // move it after mapping, and a destination computed too early would miss it.
        return x.viewable(preview.panel()->winId()) && x.viewable(target.winId()) &&
               x.origin(target.winId()) == target.mapToGlobal(QPoint(0, 0));
    }));
    // Our own thread sits in the drag's loop once it starts, so another
    // process drives the pointer.
    const QPoint from = centreOf(preview.thumbnail()), to = centreOf(&target);
    auto n = [](int v) { return QString::number(v); };
    QProcess driver;
    // Presses on the thumbnail and moves 8 pixels to turn the press into a drag, then goes to the
    // target, nudges the pointer there by (6, 4) and releases. The pauses give source and target
    // time to exchange their drag messages; a release too early would end the drag before the
    // target had accepted it.
    driver.start("xdotool", {"mousemove", n(from.x()), n(from.y()), "mousedown", "1", "mousemove", n(from.x() + 8),
                             n(from.y()), "sleep", "0.3", "mousemove", n(to.x()), n(to.y()), "sleep", "0.3",
                             "mousemove", n(to.x() + 6), n(to.y() + 4), "sleep", "0.3", "mouseup", "1"});
    ASSERT_TRUE(driver.waitForStarted(5000)) << "xdotool is needed";
    // The pauses alone take 0.9 seconds, and the drag's own loop runs inside this wait, so the
    // limit is generous.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !target.urls.isEmpty(); }, 15000));
    EXPECT_EQ(target.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/スクショ 1.png")});
    // Compares just the beginning, since the rest of the URL is encoded for the space and the
    // Japanese letters.
    EXPECT_TRUE(target.copyInstruction.startsWith("copy\nfile:///tmp/"));
    EXPECT_EQ(target.action, Qt::CopyAction);
    // A finished drag must not count as a click too, which would open the file and close the
    // panel.
    EXPECT_TRUE(workspace->opened.isEmpty());
    EXPECT_NE(preview.panel(), nullptr);
    driver.waitForFinished(5000);
}

TEST_F(PreviewOnDisplay, RealPointerRestingKeepsItAndLeavingClosesIt) {
    // The desktop's own answer about the buttons (nothing here opens or reveals).
    platform::setWorkspace(std::make_shared<platform::x11::XdgWorkspace>());
    // At 150 ms, the 700 ms pump below covers at least four periods and the 500 ms one at least
    // three.
    output::PreviewPanel preview(std::chrono::milliseconds(150));
    preview.show(previewtest::picture(400, 300), QStringLiteral("/s/a.png"), 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.viewable(preview.panel()->winId()); }));
    // In the top margin, clear of the thumbnail, whose press would start a drag.
    const QPoint margin = preview.panel()->mapToGlobal(QPoint(120, 4));
    // The point (120, 4) is half way across the 240 wide panel and above the thumbnail, which
    // starts at y = 10.
    x.moveTo(margin);
    testsupport::pump(700);
    ASSERT_NE(preview.panel(), nullptr);
    // A press that began on it and left with the button held (a drag out): still kept.
    x.press(3);
    x.moveTo({1500, 300});
    testsupport::pump(500);
    EXPECT_NE(preview.panel(), nullptr);
    // Nothing but the held button kept the panel, so letting go far away from it is enough to
    // close it.
    x.release(3);
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.panel() == nullptr; }));
}

}  // namespace
