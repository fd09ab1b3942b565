/*
 * Drives pins on a real X display: the pointer and keys go through the server, and the outcome is
 * read back from both Qt and the server. The server, the window manager and Qt catch up with each
 * other at their own pace, so steps wait for a condition before going on. The usual order is to
 * wait until a pin is placed, move the pointer onto it, send the input and wait for its effect.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <X11/keysym.h>

#include "output/pin_panel.h"
#include "output/pin_view.h"
#include "platform/x11/screens_qt.h"
#include "platform/x11/workspace_xdg.h"
#include "x_input.h"

namespace {

QImage picture(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class PinOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X test display";
        platform::setScreenService(std::make_shared<platform::x11::QtScreenService>());
        platform::setWorkspace(std::make_shared<platform::x11::XdgWorkspace>());
        // A pin first comes up on the screen under the pointer, so the pointer starts from a known
        // place and not where the last test left it.
        x.moveTo({900, 500});
    }
    void TearDown() override {
        x.release();  // never leave a button held on the shared display
        x.release(3);
        pins.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<output::PinPanel> pin(QColor c, QPoint at) {
        auto p = output::makePin(picture(300, 200, c), 1.0, [this](output::PinPanel* closed) {
            std::erase_if(pins, [closed](const auto& q) { return q.get() == closed; });
        });
        pins.push_back(p);
        p->show();
        // Moved only after showing, so for a while the window may still be at its centred
        // position; tests wait for placed() before they aim at it.
        p->move(at);
        return p;
    }
    // Mapped, and where Qt put it: the window manager has applied the last move.
    bool shown(const std::shared_ptr<output::PinPanel>& p) {
        return p->isVisible() && x.viewable(p->winId()) && x.origin(xid(p)) == p->mapToGlobal(QPoint(0, 0));
    }
    // Shown, and the window manager has applied the move to `at` (it first shows centred).
    bool placed(const std::shared_ptr<output::PinPanel>& p, QPoint at) { return shown(p) && x.origin(xid(p)) == at; }
    // From the server's own idea of where the pin is: Qt may still map from where it first showed.
    QPoint centreOf(const std::shared_ptr<output::PinPanel>& p) {
        return x.origin(xid(p)) + QPoint(p->width() / 2, p->height() / 2);
    }
    xcb_window_t xid(const std::shared_ptr<output::PinPanel>& p) { return xcb_window_t(p->winId()); }

    xinput::Display x;
    std::vector<std::shared_ptr<output::PinPanel>> pins;
};

TEST_F(PinOnDisplay, ClickGivesThePinTheFocusSoEscClosesOnlyIt) {
    // Holds the focus first, so that a pin stealing it would be noticed.
    QWidget normal;
    ASSERT_TRUE(xinput::focusNormalWindow(normal, x));
    auto a = pin(Qt::red, {700, 200});
    // Pins are 300 wide, so this one starts 200 to the right of the other's edge and a click on
    // either centre hits only that pin.
    auto b = pin(Qt::blue, {1200, 200});
    ASSERT_TRUE(testsupport::waitUntil([&] { return placed(a, {700, 200}) && placed(b, {1200, 200}); }));
    // Shown without taking the focus, above the normal window.
    testsupport::pump(200);
    EXPECT_EQ(x.focus(), xcb_window_t(normal.winId()));
    EXPECT_GT(x.stackIndex(xid(a)), x.stackIndex(normal.winId()));
    EXPECT_EQ(x.cardinal(xid(a), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);  // on every desktop

    ASSERT_TRUE(x.moveOnto(centreOf(a), xid(a)));
    x.click(centreOf(a));
    // The key goes to whichever window has the focus, so Esc must wait until the server and Qt
    // both agree that it is this pin.
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.focus() == xid(a) && a->isActiveWindow(); }));
    x.key(XK_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !a->isVisible(); }));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins.front(), b);
    EXPECT_TRUE(shown(b));

    ASSERT_TRUE(x.moveOnto(centreOf(b), xid(b)));
    x.click(centreOf(b));
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.focus() == xid(b); }));
    x.key(XK_Escape);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pins.empty() && !b->isVisible(); }));
}

TEST_F(PinOnDisplay, DragMovesItAndDoubleClickClosesIt) {
    auto p = pin(Qt::darkGreen, {400, 300});
    ASSERT_TRUE(testsupport::waitUntil([&] { return placed(p, {400, 300}); }));
    const QPoint start = p->pos();
    const QPoint grab = centreOf(p);
    ASSERT_TRUE(x.moveOnto(grab, xid(p)));
    x.press();
    // Five steps of (30, 12) with the button down make the total of (150, 60) expected below.
    for (int i = 1; i <= 5; ++i) x.moveTo(grab + QPoint(30 * i, 12 * i));
    x.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->pos() == start + QPoint(150, 60) && shown(p); }));
    EXPECT_EQ(pins.size(), 1u);

    // Asked again, since the pin has moved away from the old centre.
    const QPoint at = centreOf(p);
    ASSERT_TRUE(x.moveOnto(at, xid(p)));
    // No wait between the two clicks: they must fall within the double-click interval.
    x.click(at);
    x.click(at);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pins.empty(); }));
    EXPECT_FALSE(p->isVisible());
}

TEST_F(PinOnDisplay, RightClickOpensItsMenuWhoseEscLeavesThePinOpen) {
    auto p = pin(Qt::darkCyan, {500, 400});
    ASSERT_TRUE(testsupport::waitUntil([&] { return placed(p, {500, 400}); }));
    ASSERT_TRUE(x.moveOnto(centreOf(p), xid(p)));
    x.press(3);
    x.release(3);
    // The menu is opened by the pin itself, so it can be reached only as the active popup.
    ASSERT_TRUE(testsupport::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    QStringList items;
    for (QAction* a : qobject_cast<QMenu*>(QApplication::activePopupWidget())->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"コピー", "閉じる"}));
    x.key(XK_Escape);
    ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    // Time for an Esc that got through to the pin to close it, before checking that it is still
    // there.
    testsupport::pump(200);
    EXPECT_EQ(pins.size(), 1u);
    EXPECT_TRUE(p->isVisible());
}

}  // namespace
