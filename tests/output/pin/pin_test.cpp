/*
 * Checks pinned pictures from their first frame to their deletion. The frame is tested as a plain
 * calculation; the other tests make panels with makePin over a fake screen, clipboard and
 * workspace, and send events straight to the view. A pin that closes is hidden and reported
 * through the callback, where the fixture drops it from its list. The object itself goes later,
 * when the deferred deletes are flushed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "output/pin_panel.h"
#include "output/pin_view.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/geometry.h"
#include "platform/image.h"

namespace {

// `pixels` is the picture's own size and `unit` its pixels per point; `visible` and `frame` are in
// points.
struct FrameCase {
    const char* name;
    QSize pixels;
    double unit;
    QRectF visible;
    QRectF frame;
};

class PinFrame : public ::testing::TestWithParam<FrameCase> {};

// For wideOnLaptop the 4000 × 1000 picture shrinks by 864 / 4000 to 864 × 216, then is centred at
// (1440 - 864) / 2 = 288 and (875 - 216) / 2 = 329.5.
TEST_P(PinFrame, NaturalSizeShrunkToSixtyPercentAndCentred) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(output::pinFrame(c.pixels, c.unit, c.visible), c.frame);
}

// The last argument names each instance after its case, so names must be unique and hold only
// letters, digits and underscores. In smallOnSecondScreen the offset of the frame is added after
// centring: 1440 + (1920 - 100) / 2 = 2350.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PinFrame,
    ::testing::Values(
        // 2 pixels a point: half the pixel size, which fits a large screen.
        FrameCase{"retinaOnLargeScreen", {1000, 500}, 2, {0, 0, 2560, 1415}, {1030, 582.5, 500, 250}},
        // 60 % of the width is 864 points.
        FrameCase{"wideOnLaptop", {4000, 1000}, 1, {0, 0, 1440, 875}, {288, 329.5, 864, 216}},
        // Height decides: 60 % of 875 is 525.
        FrameCase{"tallOnLaptop", {1000, 4000}, 1, {0, 0, 1440, 875}, {654.375, 175, 131.25, 525}},
        // Never enlarged; centred in a visible frame that does not start at the origin.
        FrameCase{"smallOnSecondScreen", {100, 50}, 1, {1440, 30, 1920, 1050}, {2350, 530, 100, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// The yellow patch in the top left makes a flipped or shifted picture differ from the right one.
// The painter is a temporary, so it has let go of the image before the return.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 60));
    QPainter(&img).fillRect(0, 0, w / 3, h / 3, QColor(250, 240, 10));
    return img;
}

class PinTest : public ::testing::Test {
protected:
    void SetUp() override {
        screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = {platform::fake::makeScreen({0, 0, 1440, 900}, 2.0, 1)};  // visible 1440 × 875
        screens->pointer = {700, 400};
        platform::setScreenService(screens);
        clipboard = std::make_shared<platform::fake::FakeClipboard>();
        platform::setClipboard(clipboard);
        workspace = std::make_shared<platform::fake::FakeWorkspace>();
        platform::setWorkspace(workspace);
    }
    // Dropping a pin may only queue its deletion, so the queue is emptied afterwards, before the
    // next test starts.
    void TearDown() override {
        pins.clear();
        flushDeletes();
    }
    // Deferred deletes normally wait for an event loop, which these tests do not run; they have to
    // be sent by hand.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // As the controller does: keep every pin, drop the closed one.
    std::shared_ptr<output::PinPanel> pin(const QImage& image, double unit) {
        auto p = output::makePin(image, unit, [this](output::PinPanel* closed) {
            ++closes;
            // The raw pointer only identifies the pin. Erasing it can release the last owner while
            // the pin is still handling the event that closed it.
            std::erase_if(pins, [closed](const auto& q) { return q.get() == closed; });
        });
        pins.push_back(p);
        p->show();
        return p;
    }
    // `button` is the one that changed and `held` those down after the event, so a release passes
    // NoButton as held and a move passes it as button. The local position is worked out anew on
    // each call because a drag moves the widget under the pointer.
    void mouse(QWidget* w, QEvent::Type type, QPoint globalAt, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local = w->mapFromGlobal(QPointF(globalAt));
        QMouseEvent e(type, local, w->mapTo(w->window(), local), QPointF(globalAt), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Sent directly to the widget, so the pin needs no real keyboard focus here.
    void key(QWidget* w, Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    std::shared_ptr<platform::fake::FakeScreens> screens;
    std::shared_ptr<platform::fake::FakeClipboard> clipboard;
    std::shared_ptr<platform::fake::FakeWorkspace> workspace;
    std::vector<std::shared_ptr<output::PinPanel>> pins;
    // Counts only pins made through pin(); those made directly with makePin have their own
    // callback.
    int closes = 0;
};

TEST_F(PinTest, ComesHiddenCentredOnTheScreenUnderThePointer) {
    platform::Screen second = platform::fake::makeScreen({1440, 0, 1920, 1080}, 1.0, 2);
    second.visibleFrame = QRectF(1440, 30, 1920, 1050);
    screens->list.push_back(second);
    screens->pointer = {2000, 500};
    auto p = output::makePin(picture(4000, 1000), 1.0, {});
    EXPECT_FALSE(p->isVisible());
    // The width limits: 0.6 × 1920 = 1152, and the 4:1 shape gives 288.
    EXPECT_EQ(p->view()->size(), QSize(1152, 288));  // 60 % of 1920
    // pinGeometry is in Qt's desktop coordinates and has to be converted before it is compared
    // with the screen's. The expected centre is 1440 + 960 and 30 + 525.
    const QRectF global = platform::toGlobal(QRectF(p->pinGeometry()), screens->primaryDesktopRect());
    EXPECT_NEAR(global.center().x(), 2400, 0.5);
    EXPECT_NEAR(global.center().y(), 555, 0.5);
}

TEST_F(PinTest, FloatsAboveWindowsAndMayTakeTheFocus) {
    auto p = output::makePin(picture(1000, 500), 2.0, {});
    EXPECT_EQ(p->view()->size(), QSize(500, 250));
    EXPECT_TRUE(p->windowFlags() & Qt::WindowStaysOnTopHint);
    // Together with WA_ShowWithoutActivating: showing the pin leaves the focus where it is, yet a
    // later click may give it the focus, which Esc needs.
    EXPECT_FALSE(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(p->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(p->view()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(p->view()->toolTip(), QStringLiteral("ドラッグで移動・ダブルクリックか Esc で閉じる"));
    // The view keeps all the pixels although it is only half as large in points; copying relies on
    // them.
    EXPECT_EQ(p->view()->cg().size(), QSize(1000, 500));
    EXPECT_EQ(workspace->onEveryDesktop, std::vector<QWindow*>{p->windowHandle()});
}

TEST_F(PinTest, DrawsThePictureInsideAnAccentEdge) {
    // At 300 points the picture is below 60 % of both screen sides, so it is drawn one to one and
    // the pixel positions below can be read off picture(): the patch covers 0 to 99.
    auto p = output::makePin(picture(300, 300), 1.0, {});
    const QImage drawn = p->view()->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(300, 300));
    EXPECT_EQ(drawn.pixelColor(150, 0), QColor(213, 154, 77));      // the 1-point edge
    EXPECT_EQ(drawn.pixelColor(150, 1), QColor(20, 120, 60));       // the picture right inside it
    EXPECT_EQ(drawn.pixelColor(50, 50), QColor(250, 240, 10));
    EXPECT_NE(drawn.pixelColor(0, 0), drawn.pixelColor(50, 50));    // the corner is rounded away
}

TEST_F(PinTest, DoubleClickClosesAndTheControllerMayDropItAtOnce) {
    auto p = pin(picture(400, 200), 1.0);
    QPointer<output::PinPanel> weak(p.get());
    output::PinView* v = p->view();
    const QPoint at = v->mapToGlobal(QPoint(20, 20));
    // Leaves the fixture's list as the only owner, so the callback releases the last reference
    // during the double click. `v` stays usable until the deletes are flushed.
    p.reset();
    mouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(closes, 0);
    // Qt sends a double click in place of the second press, after a full first click, which alone
    // must close nothing.
    mouse(v, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(pins.empty());
    ASSERT_FALSE(weak.isNull());  // deleted later, not under its own handler
    EXPECT_FALSE(weak->isVisible());
    flushDeletes();
    EXPECT_TRUE(weak.isNull());
}

TEST_F(PinTest, DragMovesThePin) {
    auto p = pin(picture(400, 200), 1.0);
    output::PinView* v = p->view();
    const QPoint start = p->pos();
    const QPoint at = v->mapToGlobal(QPoint(30, 30));
    mouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, at + QPoint(25, 10), Qt::NoButton, Qt::LeftButton);
    // Both offsets count from the press. Adding up the moves would end at (85, -30) instead of
    // (60, -40).
    mouse(v, QEvent::MouseMove, at + QPoint(60, -40), Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseButtonRelease, at + QPoint(60, -40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(p->pos(), start + QPoint(60, -40));
    // A move without the button held does nothing.
    mouse(v, QEvent::MouseMove, at + QPoint(200, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(p->pos(), start + QPoint(60, -40));
    EXPECT_EQ(closes, 0);
}

TEST_F(PinTest, EscClosesOnlyThatPinOtherKeysPassOn) {
    // The middle one of three is closed, so a mix-up with the first or the last would show. The
    // local pointers keep all three alive for the visibility checks.
    auto a = pin(picture(400, 200), 1.0);
    auto b = pin(picture(300, 300), 1.0);
    auto c = pin(picture(200, 400), 1.0);
    key(b->view(), Qt::Key_A);
    EXPECT_EQ(pins.size(), 3u);
    key(b->view(), Qt::Key_Escape);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0], a);
    EXPECT_EQ(pins[1], c);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(c->isVisible());
}

TEST_F(PinTest, CopyPutsTheFullResolutionPictureOnTheClipboardAndStays) {
    const QImage img = picture(1000, 500);
    auto p = pin(img, 2.0);
    p->view()->copyImage();
    ASSERT_TRUE(clipboard->png());
    EXPECT_EQ(clipboard->formats(), QStringList{"image/png"});
    const auto pasted = platform::image::decodeUpright(*clipboard->png());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), QSize(1000, 500));
    // QImage's comparison also looks at the format, which decoding may have changed.
    EXPECT_EQ(pasted->convertToFormat(QImage::Format_RGB32), img);
    // 72 DPI: a pasted picture's size in points is its size in pixels.
    EXPECT_NEAR(pasted->dotsPerMeterX(), 72 / 0.0254, 1);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(closes, 0);
}

TEST_F(PinTest, MenuOffersCopyAndClose) {
    auto p = pin(picture(400, 200), 1.0);
    // The caller owns the menu. It is never opened; its actions are triggered directly, copy first
    // because close ends the pin.
    std::unique_ptr<QMenu> menu(p->view()->contextMenu());
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("コピー"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("閉じる"));
    for (QAction* a : items) EXPECT_TRUE(a->shortcut().isEmpty());
    items[0]->trigger();
    EXPECT_EQ(clipboard->writes, 1);
    EXPECT_EQ(closes, 0);
    items[1]->trigger();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(p->isVisible());
}

}  // namespace
