// The area picker on the test display, driven by real pointer and key input.
#include <unistd.h>

#include <QCursor>
#include <QKeyEvent>

#include "capture/region_picker.h"
#include "picker_fixture.h"

using testsupport::pump;
using testsupport::waitUntil;

namespace {

// Pointer positions count y down from the top and regions count it up from the bottom, so expected
// values subtract from this height. They hold only on a display 1080 high.
constexpr double kScreenHeight = 1080;

// Filled by the picker's callback. A cancel sets called and leaves region empty, which tells it
// apart from a picker that has not answered yet.
struct Outcome {
    bool called = false;
    std::optional<capture::Region> region;
};

class RegionPickerTest : public PickerTest {
protected:
    // The options are set before pick(), and the picker is returned once its overlay has the
    // keyboard, since keys sent earlier would go to another window. The callback keeps a reference
    // to out, so out must be declared before the picker and outlive it.
    std::shared_ptr<capture::RegionPicker> open(Outcome& out, bool enterTakesScreen = false) {
        auto picker = capture::RegionPicker::create();
        picker->enterTakesScreen = enterTakesScreen;
        picker->pick([&out](std::optional<capture::Region> r) {
            out.called = true;
            out.region = r;
        });
        EXPECT_TRUE(waitUntil([&] { return overlaysReady(picker->windows()); }));
        return picker;
    }

    // A drag whose every step the view has seen before the next one.
    void drag(capture::SelectView* view, QPoint a, QPoint b) {
        // An ASSERT in here leaves only this helper, not the test that called it. The last wait
        // reads the view after the release, so use this only for drags that leave the overlay
        // open.
        input.moveTo(a);
        input.button(1, true);
        ASSERT_TRUE(waitUntil([&] { return view->dragging(); }));
        input.moveTo((a + b) / 2);
        input.moveTo(b);
        input.button(1, false);
        ASSERT_TRUE(waitUntil([&] { return !view->dragging(); }));
    }

    // An empty window list is ruled out before front() is called, because a picker that has ended
    // holds no windows.
    static bool isOpen(const capture::RegionPicker& p) {
        return !p.finished() && !p.windows().empty() && p.windows().front()->isVisible();
    }
};

TEST_F(RegionPickerTest, DragUnderEightPointsKeepsTheOverlayOpenAndEightByEightReturnsTheRegion) {
    Outcome out;
    auto picker = open(out);
    capture::SelectView* view = picker->views().front();

    // 7 wide and 40 high: the height is enough and the width is one short, so this fails if either
    // side alone could qualify a drag.
    drag(view, {100, 100}, {107, 140});
    // There is no event to wait for when nothing should happen, so the loop runs a while to give a
    // wrong callback time to arrive.
    pump(100);
    EXPECT_FALSE(out.called);
    EXPECT_TRUE(isOpen(*picker));

    // The steps are spelled out instead of calling drag(), because this release ends the pick and
    // empties the picker's windows.
    input.moveTo({300, 300});
    input.button(1, true);
    input.moveTo({308, 308});
    input.button(1, false);
    ASSERT_TRUE(waitUntil([&] { return out.called; }));
    ASSERT_TRUE(out.region);
    // The bottom edge lies at pointer y 308, which gives a region y of 1080 - 308 = 772.
    EXPECT_EQ(out.region->rect, QRectF(300, kScreenHeight - 308, 8, 8));
    EXPECT_EQ(out.region->screen, platform::screenService().mainScreen());
    EXPECT_TRUE(picker->windows().empty());
}

TEST_F(RegionPickerTest, AHintBesideThePointerSaysTheKeysFadesAndGoesWithADrag) {
    // The pointer is parked, and Qt has seen it there, before the picker opens, because the hint's
    // place is checked against this position.
    input.moveTo({600, 400});
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(600, 400); }));
    Outcome out;
    auto picker = capture::RegionPicker::create();
    // Both options are set before pick() so that the hint has all three keys to name.
    picker->enterTakesScreen = true;
    picker->onSpace = [] {};
    picker->pick([&out](std::optional<capture::Region> r) {
        out.called = true;
        out.region = r;
    });
    ASSERT_TRUE(waitUntil([&] { return overlaysReady(picker->windows()); }));
    capture::SelectView* view = picker->views().front();
    ASSERT_EQ(view->hint(), QString("Space：ウィンドウ　Return：全画面　Esc：やめる"));
    const QRectF r = view->hintRect();
    // The hint's corner must lie right of and below the pointer, less than 40 away on both axes,
    // so the pointer does not cover it.
    EXPECT_GT(r.left(), 600);
    EXPECT_GT(r.top(), 400);
    EXPECT_LT(r.left(), 640);
    EXPECT_LT(r.top(), 440);
    // Shown on screen, then gone after two seconds.
    const QImage shown = view->grab().toImage();
    // The hint's centre must differ in colour from a spot of the overlay far away from it, which
    // shows that it is painted and not merely set. View coordinates serve as image pixels here,
    // which needs a scale of 1.
    EXPECT_NE(shown.pixelColor(r.center().toPoint()), shown.pixelColor(QPoint(300, 700)));
    ASSERT_TRUE(waitUntil([&] { return !view->hint(); }, 5000));
    EXPECT_GE(view->hintOpacity(), 0);
    picker->close();

    // Without Space and Return the hint names Escape alone; a press removes it at once.
    auto plain = open(out);
    capture::SelectView* v = plain->views().front();
    ASSERT_EQ(v->hint(), QString("Esc：やめる"));
    input.button(1, true);
    ASSERT_TRUE(waitUntil([&] { return v->dragging(); }));
    EXPECT_FALSE(v->hint());
    // Button state lives in the X server and would outlast this test, so the press is undone.
    input.button(1, false);
}

// In the first case the width is cut to 1920 - 1800 = 120 and the height to 1080 - 900 = 180,
// resting on y = 0. In the second the drag keeps the 100 by 150 corner, whose bottom edge is 1080
// - 150 = 930.
TEST_F(RegionPickerTest, DragPastTheScreenEdgeIsClampedToTheEdge) {
    struct Case {
        QPoint from, to;
        QRectF rect;
    } cases[] = {
        {{1800, 900}, {5000, 5000}, {1800, 0, 120, 180}},  // bottom-right corner
        {{100, 150}, {-400, -300}, {0, 930, 100, 150}},    // top-left corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        Outcome out;
        auto picker = open(out);
        input.moveTo(c.from);
        input.button(1, true);
        ASSERT_TRUE(waitUntil([&] { return picker->views().front()->dragging(); }));
        input.moveTo((c.from + c.to) / 2);
        input.moveTo(c.to);
        input.button(1, false);
        ASSERT_TRUE(waitUntil([&] { return out.called; }));
        ASSERT_TRUE(out.region);
        EXPECT_EQ(out.region->rect, c.rect);
    }
}

// The main Return key and the keypad's Enter must act alike; the third case shows that the key is
// ignored when enterTakesScreen is off.
TEST_F(RegionPickerTest, ReturnBeforeADragTakesTheWholeScreenOnlyWhenAsked) {
    struct Case {
        uint32_t key;
        bool enterTakesScreen;
        bool takesScreen;
    } cases[] = {
        {xdriver::kReturn, true, true},
        {xdriver::kKeypadEnter, true, true},
        {xdriver::kReturn, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << " enterTakesScreen " << c.enterTakesScreen);
        Outcome out;
        auto picker = open(out, c.enterTakesScreen);
        input.tap(c.key);
        if (c.takesScreen) {
            ASSERT_TRUE(waitUntil([&] { return out.called; }));
            ASSERT_TRUE(out.region);
            EXPECT_EQ(out.region->rect, platform::screenService().mainScreen().frame);
        } else {
            pump(300);
            EXPECT_FALSE(out.called);
            EXPECT_TRUE(isOpen(*picker));
            // Escape proves that the picker still listens after the ignored key, and closes it
            // before the next case opens another.
            input.tap(xdriver::kEscape);
            ASSERT_TRUE(waitUntil([&] { return out.called; }));
        }
    }
}

TEST_F(RegionPickerTest, ReturnWhileDraggingDoesNothingAndTheDragStillCounts) {
    Outcome out;
    auto picker = open(out, true);
    capture::SelectView* view = picker->views().front();
    input.moveTo({400, 400});
    input.button(1, true);
    ASSERT_TRUE(waitUntil([&] { return view->dragging(); }));
    input.moveTo({500, 500});
    // enterTakesScreen is on, so either key would take the whole screen if the held button did not
    // block it. The final 100 by 100 region shows that the keys did not disturb the drag either.
    input.tap(xdriver::kReturn);
    input.tap(xdriver::kKeypadEnter);
    pump(300);
    EXPECT_FALSE(out.called);
    input.button(1, false);
    ASSERT_TRUE(waitUntil([&] { return out.called; }));
    ASSERT_TRUE(out.region);
    EXPECT_EQ(out.region->rect, QRectF(400, kScreenHeight - 500, 100, 100));
}

// Counts the key repeats that reach the application.
class RepeatCounter : public QObject {
public:
    int repeats = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        // Returning false below lets the event go on to its receiver, so counting does not change
        // what the picker sees. One repeat may be counted more than once as it passes through
        // several objects, so treat the count as a lower limit check only.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->isAutoRepeat()) ++repeats;
        return false;
    }
};

TEST_F(RegionPickerTest, HeldReturnRepeatsDoNothing) {
    // Held down before the picker opens: only the repeats reach it.
    input.key(xdriver::kReturn, true);
    Outcome out;
    // enterTakesScreen is on, so a repeat mistaken for a fresh press would end the pick with the
    // whole screen.
    auto picker = open(out, true);
    RepeatCounter counter;
    qApp->installEventFilter(&counter);
    // The result is kept and asserted only after the key is released; a failed ASSERT here would
    // leave Return held down in the X server for later tests.
    const bool repeated = waitUntil([&] { return counter.repeats >= 3; });
    input.key(xdriver::kReturn, false);
    qApp->removeEventFilter(&counter);
    ASSERT_TRUE(repeated) << "the X server sent no key repeats";
    pump(100);
    EXPECT_FALSE(out.called);
    EXPECT_TRUE(isOpen(*picker));
    input.tap(xdriver::kEscape);
    ASSERT_TRUE(waitUntil([&] { return out.called; }));
}

TEST_F(RegionPickerTest, SpaceHandsOverOnlyBeforeADragAndOnlyWhenAsked) {
    for (bool withSpace : {true, false}) {
        SCOPED_TRACE(withSpace ? "onSpace set" : "onSpace unset");
        Outcome out;
        int spaces = 0;
        auto picker = capture::RegionPicker::create();
        // The hook is left unset in the second round, where Space must do nothing at all.
        if (withSpace) picker->onSpace = [&] { ++spaces; };
        picker->pick([&](std::optional<capture::Region> r) {
            out.called = true;
            out.region = r;
        });
        ASSERT_TRUE(waitUntil([&] { return overlaysReady(picker->windows()); }));
        capture::SelectView* view = picker->views().front();

        input.moveTo({600, 600});
        input.button(1, true);
        ASSERT_TRUE(waitUntil([&] { return view->dragging(); }));
        input.tap(xdriver::kSpace);
        input.moveTo({603, 603});
        input.button(1, false);  // 3 × 3: discarded
        ASSERT_TRUE(waitUntil([&] { return !view->dragging(); }));
        // The Space pressed during the drag must be dropped, not saved up and acted on once the
        // drag ends.
        EXPECT_EQ(spaces, 0);
        EXPECT_TRUE(isOpen(*picker));

        input.tap(xdriver::kSpace);
        if (withSpace) {
            ASSERT_TRUE(waitUntil([&] { return spaces == 1; }));
            EXPECT_TRUE(picker->windows().empty());
            pump(100);
            EXPECT_FALSE(out.called);  // the picker's own callback is not called
        } else {
            pump(300);
            EXPECT_TRUE(isOpen(*picker));
            input.tap(xdriver::kEscape);
            ASSERT_TRUE(waitUntil([&] { return out.called; }));
        }
    }
}

TEST_F(RegionPickerTest, EscapeAndRightClickCancelAndGiveTheFocusBack) {
    // The parent's process id makes this window look like another application's. It outlives both
    // rounds, so each has a window to give the focus back to.
    xdriver::ManagedWindow other(QRect(300, 300, 500, 400), 0x2080c0, uint32_t(getppid()), true);
    ASSERT_TRUE(waitUntil([&] { return other.viewable(); }));
    for (const char* how : {"escape", "right click"}) {
        SCOPED_TRACE(how);
        other.activate();
        // Both the window manager's active window and the X input focus must be on the other
        // window first, or their return at the end would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return input.activeWindow() == other.id() && input.inputFocus() == other.id(); }));

        Outcome out;
        auto picker = open(out);
        // Shows that the overlay really took the focus, so the last check sees it come back and
        // not simply stay.
        ASSERT_NE(input.inputFocus(), other.id());
        if (std::string(how) == "escape") {
            input.tap(xdriver::kEscape);
        } else {
            input.moveTo({900, 200});
            input.button(3, true);
            input.button(3, false);
        }
        ASSERT_TRUE(waitUntil([&] { return out.called; }));
        EXPECT_FALSE(out.region);
        EXPECT_TRUE(picker->windows().empty());
        EXPECT_TRUE(waitUntil([&] { return input.activeWindow() == other.id() && input.inputFocus() == other.id(); }));
    }
}

}  // namespace
