// Toasts on the test display with the real backends.
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "kit/hud_panel.h"
#include "kit/toast.h"
#include "platform/backends.h"
#include "platform/x11/connection.h"
#include "support/wait.h"

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }
    void TearDown() override {
        // The toast is reached through static functions and outlives the test body, so the next
        // test could otherwise meet this one's panel.
        testsupport::waitUntil([] { return Toast::panel() == nullptr; });
    }
    // isVisible() is already true once show() was called; isExposed() tells that the window system
    // has the window on screen.
    static bool shown(QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }
};

// The top-level window the X server delivers pointer input to at `at`.
xcb_window_t windowUnder(QPoint at) {
    platform::x11::Connection c;
    // Detail 0 makes the coordinates absolute. This moves the server's real pointer, which the
    // query below then reads.
    xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c.get());
    EXPECT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == at; }));
    // Asked of the root, `child` is the root's direct child under the pointer, so a window
    // reparented into a frame would show up as that frame.
    platform::x11::Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c.get(), xcb_query_pointer(c.get(), c.root()), nullptr));
    return r ? r->child : XCB_NONE;
}

}  // namespace

TEST_F(ToastTest, SitsCentred60PointsAboveTheBottomOfTheVisibleFrame) {
    Toast::show("読み取り中", "text.viewfinder");
    QWidget* t = Toast::panel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(t); }));
    const QRect g = t->geometry();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(g.center().x(), avail.center().x(), 1);
    // QRect::bottom() is the last row inside, so 1 is added for the true edge: an area ending at
    // 1080 puts the toast's edge at 1020.
    EXPECT_EQ(g.bottom() + 1, avail.bottom() + 1 - 60);
    auto* hud = qobject_cast<kit::HudPanel*>(t);
    ASSERT_TRUE(hud);
    EXPECT_DOUBLE_EQ(hud->cornerRadius(), g.height() / 2.0);
    // Insets: 16 at the sides, 10 above and below the 14-point label.
    auto* label = t->findChild<QLabel*>("toastText");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->geometry().right() + 1 + 16, g.width());
    // The 20 is 10 above plus 10 below, and 16 is the least content height: a label 14 high still
    // gives a panel of 36.
    EXPECT_EQ(g.height(), std::max(label->sizeHint().height(), 16) + 20);
}

TEST_F(ToastTest, ALongerMessageMakesTheCapsuleWiderWithTheSameRadius) {
    Toast::show("文字なし", "exclamationmark.circle");
    // Copied as a value, because the next show() replaces the panel.
    const QSize shortSize = Toast::panel()->size();
    Toast::show("保存できませんでした（クリップボードには入っています）", "exclamationmark.triangle");
    auto* hud = qobject_cast<kit::HudPanel*>(Toast::panel());
    ASSERT_TRUE(hud);
    EXPECT_GT(hud->width(), shortSize.width() + 100);
    EXPECT_EQ(hud->height(), shortSize.height());
    EXPECT_DOUBLE_EQ(hud->cornerRadius(), hud->height() / 2.0);
}

TEST_F(ToastTest, ANewToastReplacesTheOldOneAndLivesItsOwnTwoSeconds) {
    Toast::show("一つ目");
    // A QPointer turns null when its widget is deleted, so it can still be tested after the toast
    // is gone.
    QPointer<QWidget> first = Toast::panel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(first); }));
    testsupport::pump(1000);
    ASSERT_TRUE(first && first->isVisible());

    QElapsedTimer sinceSecond;
    // Started before show(), so the measured time cannot come out shorter than the toast's life.
    sinceSecond.start();
    Toast::show("二つ目");
    QPointer<QWidget> second = Toast::panel();
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !second || !second->isVisible(); }, 10000));
    // Not cut short by the first toast's timer, which would have fired 1 s after the second began.
    EXPECT_GE(sinceSecond.elapsed(), 1900);
    EXPECT_EQ(Toast::panel(), nullptr);
}

TEST_F(ToastTest, ClicksPassThroughToTheWindowBelow) {
    // Bypassing the window manager keeps this window unframed and a direct child of the root, so
    // windowUnder() can return its own id.
    QWidget below(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    below.setGeometry(QRect(760, 940, 400, 120));
    below.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(&below); }));
    Toast::show("コピーしました", "doc.on.doc");
    QWidget* t = Toast::panel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(t); }));
    // The window covers x 760 to 1159 and y 940 to 1059; only with the toast wholly inside does
    // its centre lie over both.
    ASSERT_TRUE(below.geometry().contains(t->geometry()));
    // The toast is on top, yet the pointer's input goes to the window beneath it.
    EXPECT_EQ(windowUnder(t->geometry().center()), xcb_window_t(below.winId()));
}
