// Window picking and window capture on the test display, with windows of
// another client managed by the window manager.
#include <unistd.h>

#include <QWidget>

#include "capture/capture_window.h"
#include "capture/window_picker.h"
#include "picker_fixture.h"
#include "platform/capture_service.h"
#include "platform/window_server.h"
#include "platform/x11/window_list.h"

using testsupport::pump;
using testsupport::waitUntil;

namespace {

// Plain RGB without alpha. Captured pixels are masked with 0xffffff before they are compared with
// these.
constexpr uint32_t kRed = 0xd02020, kBlue = 0x2040d0;
constexpr double kScreenHeight = 1080;

// Windows made here belong to the test's own X clients, so a test first waits with listed() until
// the window manager has placed them, then opens the picker or captures by the id found.
class WindowPickerTest : public PickerTest {
protected:
    // The window manager's frame around `client`, once it is on screen in its place.
    std::optional<platform::x11::ListedWindow> listed(const xdriver::ManagedWindow& client) {
        // Cleared on every poll, so a match from an earlier, unsettled state is not kept. The
        // frame must enclose the client and start at the requested corner, because it can be
        // listed before it has been moved into place. A timeout returns empty without a failure of
        // its own, so callers assert on the result.
        std::optional<platform::x11::ListedWindow> found;
        waitUntil([&] {
            found.reset();
            if (!client.viewable()) return false;
            for (const auto& l : platform::x11::listWindows(conn_))
                if (l.client == client.id() && l.frame.contains(client.rootRect()) &&
                    l.frame.topLeft() == client.requested().topLeft())
                    found = l;
            return found.has_value();
        });
        return found;
    }

    // Flips y-down root pixels into y-up points: a rectangle at y 350 with height 300 gets y =
    // 1080 - 350 - 300 = 430. x and the size stay as they are.
    static QRectF globalOf(const QRect& rootPixels) {
        return QRectF(rootPixels.x(), kScreenHeight - rootPixels.y() - rootPixels.height(), rootPixels.width(),
                      rootPixels.height());
    }

    // The callback writes through both references, so called and result must outlive the picker.
    // Tests declare them first for that reason.
    std::shared_ptr<capture::WindowPicker> open(bool& called, std::optional<uint32_t>& result) {
        auto picker = capture::WindowPicker::create();
        picker->pick([&](std::optional<uint32_t> id) {
            called = true;
            result = id;
        });
        std::vector<capture::OverlayWindow*> windows;
        EXPECT_TRUE(waitUntil([&] {
            // The list is rebuilt on every poll from the picker's current views, so windows are
            // neither missed nor added twice.
            windows.clear();
            for (auto [w, v] : picker->views()) windows.push_back(w);
            return overlaysReady(windows);
        }));
        return picker;
    }

    // Turns the callback style of captureWindow into a plain return value by running the event
    // loop until the callback has come. An empty result means that the capture delivered no image;
    // scale is written only when the caller passes a pointer.
    static std::optional<QImage> capture(uint32_t id, double* scale = nullptr) {
        bool done = false;
        std::optional<QImage> got;
        capture::captureWindow(id, [&](std::optional<QImage> img, double s) {
            got = img;
            if (scale) *scale = s;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return got;
    }

    platform::x11::Connection conn_;
    // The parent's process id marks a test window as another application's. With this process's
    // own id it would be left out of the pickable windows.
    const uint32_t otherPid_ = uint32_t(getppid());
};

TEST_F(WindowPickerTest, FrontWindowOfTwoOverlappingIsHighlightedPickedAndCaptured) {
    xdriver::ManagedWindow back(QRect(200, 200, 400, 300), kRed, otherPid_, true);
    // The back window is in place before the front one is created, which makes the later one the
    // upper one. The two overlap by at least 150 by 150 pixels, from (450, 350) to (600, 500).
    auto backFrame = listed(back);
    xdriver::ManagedWindow front(QRect(450, 350, 400, 300), kBlue, otherPid_, true);
    auto frontFrame = listed(front);
    ASSERT_TRUE(backFrame && frontFrame);
    ASSERT_TRUE(frontFrame->frame.intersects(backFrame->frame));
    // Decorations belong to the frame.
    EXPECT_TRUE(frontFrame->frame.contains(front.rootRect()));
    // Strictly higher than the client, so a title bar must be included and the test cannot pass on
    // a bare window.
    EXPECT_GT(frontFrame->frame.height(), front.rootRect().height());

    bool called = false;
    std::optional<uint32_t> result;
    auto picker = open(called, result);
    // This point lies in both frames, so only the stacking order can decide which window is
    // highlighted.
    const QPoint overlap = frontFrame->frame.intersected(backFrame->frame).center();
    pointAt(overlap);
    ASSERT_TRUE(waitUntil([&] { return picker->current() && picker->current()->id == frontFrame->id; }));
    EXPECT_EQ(picker->current()->frame, globalOf(frontFrame->frame));
    EXPECT_EQ(picker->views().front().second->hover, globalOf(frontFrame->frame));

    input.button(1, true);
    input.button(1, false);
    ASSERT_TRUE(waitUntil([&] { return called; }));
    ASSERT_EQ(result, frontFrame->id);

    double scale = 0;
    auto img = capture(*result, &scale);
    ASSERT_TRUE(img);
    // At scale 1 one image pixel is one root pixel, which lets the size and the pixel position
    // below be compared without conversion.
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(img->size(), frontFrame->frame.size());
    // The image starts at the frame's corner, so a root position becomes an image position by
    // subtracting that corner.
    const QPoint inside = front.rootRect().center() - frontFrame->frame.topLeft();
    EXPECT_EQ(img->pixel(inside) & 0xffffff, kBlue);
}

TEST_F(WindowPickerTest, ACoveredWindowIsCapturedWithItsOwnPixels) {
    xdriver::ManagedWindow back(QRect(200, 200, 400, 300), kRed, otherPid_, true);
    auto backFrame = listed(back);
    xdriver::ManagedWindow front(QRect(300, 250, 400, 300), kBlue, otherPid_, true);
    // Capturing before the front window is in place would find nothing covered and prove nothing.
    ASSERT_TRUE(listed(front) && backFrame);

    auto img = capture(backFrame->id);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->size(), backFrame->frame.size());
    // Every pixel of the client area is the back window's own, also where the front one covers it.
    const QRect client = back.rootRect().translated(-backFrame->frame.topLeft());
    // Samples every seventh pixel, 58 across and 43 down for a 400 by 300 client. Wrong ones are
    // counted and checked once, so a failure gives one number and not thousands of messages.
    // bottom() and right() of a QRect are the last pixels inside, hence the <=.
    int foreign = 0;
    for (int y = client.top(); y <= client.bottom(); y += 7)
        for (int x = client.left(); x <= client.right(); x += 7) foreign += (img->pixel(x, y) & 0xffffff) != kRed;
    EXPECT_EQ(foreign, 0);
    // The title bar is part of the picture.
    EXPECT_NE(img->pixel(client.center().x(), 2) & 0xffffff, kRed);
}

// Both sides must exceed 40: the first two cases fail on one side alone, and 41 by 41 is the
// smallest size that passes.
TEST_F(WindowPickerTest, OnlyWindowsWiderAndTallerThanFortyPointsAreHighlighted) {
    struct Case {
        QSize size;
        bool listed;
    } cases[] = {{{40, 300}, false}, {{300, 40}, false}, {{41, 41}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        // Without decorations the frame is as large as the window; a title bar would lift a height
        // of 40 over the limit.
        xdriver::ManagedWindow w(QRect(QPoint(1200, 150), c.size), kRed, otherPid_, false);
        auto frame = listed(w);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->frame.size(), c.size);  // undecorated: the frame is the window

        bool called = false;
        std::optional<uint32_t> result;
        auto picker = open(called, result);
        pointAt(frame->frame.center());
        const auto isCurrent = [&] { return picker->current() && picker->current()->id == frame->id; };
        if (c.listed) {
            EXPECT_TRUE(waitUntil(isCurrent));
        } else {
            pump(300);
            EXPECT_FALSE(isCurrent());
            // The window must be missing from the picker's whole list, not merely not highlighted
            // at this moment.
            for (const capture::WinInfo& i : picker->wins()) EXPECT_NE(i.id, frame->id);
        }
        input.tap(xdriver::kEscape);
        ASSERT_TRUE(waitUntil([&] { return called; }));
    }
}

TEST_F(WindowPickerTest, OnlyNormalAndDialogWindowsAreListed) {
    struct Case {
        const char* type;
        bool listed;
    } cases[] = {{nullptr, true},
                 {"_NET_WM_WINDOW_TYPE_NORMAL", true},
                 {"_NET_WM_WINDOW_TYPE_DIALOG", true},
                 {"_NET_WM_WINDOW_TYPE_DOCK", false},
                 {"_NET_WM_WINDOW_TYPE_UTILITY", false},
                 {"_NET_WM_WINDOW_TYPE_NOTIFICATION", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "no type");
        // A null type leaves the property unset, which must count like a normal window.
        xdriver::ManagedWindow w(QRect(700, 500, 300, 200), kBlue, otherPid_, false, {c.type, {}});
        ASSERT_TRUE(waitUntil([&] { return w.viewable(); }));
        std::optional<platform::x11::ListedWindow> l;
        // The raw list holds windows of all these types, so waiting for it first means that a
        // later absence comes from the type filter and not from a window that is not up yet. Only
        // the id is needed, so the frame's place is not checked.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& x : platform::x11::listWindows(conn_))
                if (x.client == w.id()) l = x;
            return l.has_value();
        }));
        const auto wins = capture::onScreenWindows();
        EXPECT_EQ(std::any_of(wins.begin(), wins.end(), [&](const capture::WinInfo& i) { return i.id == l->id; }), c.listed);
    }
}

TEST_F(WindowPickerTest, ClientDrawnShadowMarginsAreCutOffTheFrameAndThePicture) {
    const QRect client(700, 300, 300, 200);
    // QMargins takes left, top, right, bottom. Cutting these off leaves a frame at (710, 320) of
    // 300 - 10 - 30 = 260 by 200 - 20 - 40 = 140.
    xdriver::ManagedWindow w(client, kBlue, otherPid_, false, {nullptr, QMargins(10, 20, 30, 40)});
    // The window manager maps the frame first and moves it into place after.
    const QRect expected = client.adjusted(10, 20, -30, -40);
    // listed() cannot serve here: it wants a frame that encloses the client and starts at the
    // requested corner, while this one is smaller and starts further in. The last frame seen is
    // kept for the failure message.
    std::optional<platform::x11::ListedWindow> l;
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& x : platform::x11::listWindows(conn_))
            if (x.client == w.id()) l = x;
        return l && l->frame == expected;
    })) << "frame " << (l ? l->frame.x() : -1) << "," << (l ? l->frame.y() : -1);
    ASSERT_TRUE(l);
    const auto wins = capture::onScreenWindows();
    auto info = std::find_if(wins.begin(), wins.end(), [&](const capture::WinInfo& i) { return i.id == l->id; });
    ASSERT_NE(info, wins.end());
    EXPECT_EQ(info->frame, globalOf(l->frame));
    auto img = capture(l->id);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSize(260, 140));
}

TEST_F(WindowPickerTest, TheCaptureServiceListsTheWindowServersWindowsInTheSameCoordinates) {
    xdriver::ManagedWindow back(QRect(200, 200, 400, 300), kRed, otherPid_, true);
    xdriver::ManagedWindow front(QRect(450, 350, 400, 300), kBlue, otherPid_, true);
    auto backFrame = listed(back), frontFrame = listed(front);
    ASSERT_TRUE(backFrame && frontFrame);
    std::optional<platform::ShareableContent> content;
    // A missing answer is stored as empty content, so the wait ends and the checks below fail on
    // the missing windows instead of timing out.
    platform::captureService().shareableContent(true, [&](auto c, auto) { content = c ? c : platform::ShareableContent{}; });
    ASSERT_TRUE(waitUntil([&] { return content.has_value(); }));
    const auto described = platform::windowServer().onScreenWindows();
    // Equal sizes are asserted before the loop because it indexes both lists with one counter. The
    // lists must also agree in order.
    ASSERT_EQ(content->windows.size(), described.size());
    for (size_t i = 0; i < described.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(content->windows[i].windowID, described[i].number.value_or(0));
        EXPECT_EQ(content->windows[i].frame, described[i].bounds.value_or(QRectF()));
    }
    // Gives a window's position in the list, or the list's size when it is absent. A missing back
    // window would therefore pass the order check, which is why its index is asserted before it is
    // used.
    const auto at = [&](uint32_t id) {
        return std::find_if(content->windows.begin(), content->windows.end(),
                            [id](const platform::CaptureWindow& w) { return w.windowID == id; }) -
               content->windows.begin();
    };
    EXPECT_LT(at(frontFrame->id), at(backFrame->id));  // front-most first
    ASSERT_LT(size_t(at(backFrame->id)), content->windows.size());
    EXPECT_EQ(content->windows[at(backFrame->id)].frame, globalOf(backFrame->frame));
}

TEST_F(WindowPickerTest, OurOwnWindowsAreNeverListed) {
    // Two kinds of own window are tried: one made by Qt in this process, and one from a separate X
    // connection that merely declares this process's id.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setGeometry(100, 600, 300, 200);
    panel.show();
    xdriver::ManagedWindow ours(QRect(500, 600, 300, 200), kRed, uint32_t(getpid()), true);
    xdriver::ManagedWindow theirs(QRect(900, 600, 300, 200), kBlue, otherPid_, true);
    auto oursFrame = listed(ours), theirsFrame = listed(theirs);
    ASSERT_TRUE(oursFrame && theirsFrame);
    std::optional<platform::x11::ListedWindow> panelFrame;
    // The panel may appear in the raw list as a client or directly by its own id, so either match
    // counts. All three windows are known to be listed before the filtered list is read.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& l : platform::x11::listWindows(conn_))
            if (l.client == panel.winId() || l.id == panel.winId()) panelFrame = l;
        return panelFrame.has_value();
    }));

    const auto wins = capture::onScreenWindows();
    const auto has = [&](uint32_t id) {
        return std::any_of(wins.begin(), wins.end(), [id](const capture::WinInfo& w) { return w.id == id; });
    };
    // The foreign window is the control: without it an empty list would pass the two checks below.
    EXPECT_TRUE(has(theirsFrame->id));
    EXPECT_FALSE(has(oursFrame->id));
    EXPECT_FALSE(has(panelFrame->id));
}

TEST_F(WindowPickerTest, ReturnWithNothingHighlightedBeepsAndStaysOpenThenReturnPicks) {
    xdriver::ManagedWindow w(QRect(300, 300, 300, 200), kBlue, otherPid_, true);
    auto frame = listed(w);
    ASSERT_TRUE(frame);
    bool called = false;
    std::optional<uint32_t> result;
    auto picker = open(called, result);  // the pointer rests on the bare desktop
    ASSERT_FALSE(picker->current());

    input.tap(xdriver::kReturn);
    // The beep is the sign that the key was handled, so the checks that nothing else happened come
    // after it.
    ASSERT_TRUE(waitUntil([&] { return sounds->beeps == 1; }));
    pump(100);
    EXPECT_FALSE(called);
    EXPECT_FALSE(picker->views().empty());

    pointAt(frame->frame.center());
    ASSERT_TRUE(waitUntil([&] { return picker->current().has_value(); }));
    input.tap(xdriver::kKeypadEnter);
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_EQ(result, frame->id);
    // A successful pick must not beep, so the count stays where the first Return left it.
    EXPECT_EQ(sounds->beeps, 1);
}

TEST_F(WindowPickerTest, EscapeRightClickAndAClickOnTheDesktopEndWithNone) {
    xdriver::ManagedWindow w(QRect(300, 300, 300, 200), kBlue, otherPid_, true);
    auto frame = listed(w);
    ASSERT_TRUE(frame);
    enum How { escape, rightClick, desktopClick };
    for (How how : {escape, rightClick, desktopClick}) {
        SCOPED_TRACE(how);
        bool called = false;
        // Starts with a value, so an empty result at the end can only have been written by the
        // callback.
        std::optional<uint32_t> result{1};
        auto picker = open(called, result);
        if (how == escape) {
            pointAt(frame->frame.center());
            ASSERT_TRUE(waitUntil([&] { return picker->current().has_value(); }));
            input.tap(xdriver::kEscape);
        } else {
            // The right click lands on a window to show that it cancels even where a left click
            // would pick. (1700, 900) is bare desktop, far from the window at 300 to 600.
            const QPoint at = how == rightClick ? frame->frame.center() : QPoint(1700, 900);
            pointAt(at);
            input.button(how == rightClick ? 3 : 1, true);
            input.button(how == rightClick ? 3 : 1, false);
        }
        ASSERT_TRUE(waitUntil([&] { return called; }));
        EXPECT_FALSE(result);
        EXPECT_TRUE(picker->views().empty());
    }
}

}  // namespace
