// Scroll capture end to end on the test display: our scrolling test page in
// a process of its own, the real capture, XTest wheel and XInput2 watch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QWidget>

#include "page_process.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/wheel_input.h"
#include "kit/toast.h"
#include "scroll/ui/frame_view.h"
#include "scroll/ui/live_preview.h"
#include "scroll/ui/scroll_session.h"
#include "support/wait.h"
#include "user_input.h"
#include "x_driver.h"

using scroll::ScrollSession;
using scrolltest::PageOptions;
using scrolltest::PageProcess;
using scrolltest::differing;
using testsupport::waitUntil;

namespace {

// One call of onFinish. The note is copied in with the picture, so a test can still compare it
// after the session is gone.
struct Finished {
    std::optional<QImage> picture;
    bool failed = false;
    std::optional<QString> note;
};

class SessionX11Test : public ::testing::Test {
protected:
    // Owned here and replaced by each open(). The finish callback reads the note through this
    // pointer, so a session has to be stored here before it starts.
    std::unique_ptr<ScrollSession> session;
    // The finish callback appends to this. A test that runs several sessions clears it between
    // them, because the waits look for a non-empty list and the checks read its first entry.
    std::vector<Finished> finished;
    xdriver::Input input;

    // A failed assertion here skips the test body but not TearDown, which therefore has to cope
    // with a null session.
    void SetUp() override {
        QString why;
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }
    // The session goes first, then the event loop runs for a moment so that what its windows left
    // queued is handled before the next test starts.
    void TearDown() override {
        session.reset();
        testsupport::pump(100);
    }

    // Desktop rectangles count y downwards and the global ones upwards, so "below" means a smaller
    // y in global coordinates. The bar placement test depends on this.
    QRectF global(const QRect& desktop) const {
        return platform::toGlobal(QRectF(desktop), platform::screenService().primaryDesktopRect());
    }
    // The new session is built before the assignment destroys the old one, so for a moment both
    // exist. The returned reference is good only until the next open() or reset. The callback is
    // set before start() so that even an early finish is recorded.
    ScrollSession& open(const QRect& desktop) {
        const QRectF rect = global(desktop);
        session = std::make_unique<ScrollSession>(capture::Region(platform::screenAt(rect.center()), rect));
        session->onFinish = [this](std::optional<QImage> picture, bool failed) {
            finished.push_back({picture, failed, session->note});
        };
        session->start();
        return *session;
    }
    // Picks the direction the page scrolls in, then waits for the first frame, so that no test
    // scrolls before the capture has its starting view. A timeout is only an EXPECT, since gtest's
    // ASSERT cannot be used in a function that returns a value.
    ScrollSession& capturing(const PageProcess& page) {
        ScrollSession& s = open(page.options().rect);
        if (page.options().horizontal) s.pickHorizontal();
        else s.pickVertical();
        EXPECT_TRUE(waitUntil([&] { return s.frames() >= 1; }));
        return s;
    }
    // Captures `page` with automatic scrolling running past `offset`.
    ScrollSession& scrollingByItself(PageProcess& page, int offset) {
        ScrollSession& s = capturing(page);
        s.toggleAuto();
        EXPECT_TRUE(waitUntil([&] { return page.offset() >= offset; }, 30000));
        return s;
    }
    // Automatic scrolling ends the capture by itself at the end of the page. Tests that stop it
    // halfway need a page whose end stays out of reach.
    static PageOptions longPage() {
        PageOptions o;
        o.length = 20000;  // longer than a test runs
        return o;
    }
    // On a timeout this returns an empty Finished, so the caller's check for a picture fails
    // instead of reading the front of an empty list.
    Finished done(ScrollSession& s) {
        s.finish();
        EXPECT_TRUE(waitUntil([&] { return !finished.empty(); }, 20000));
        return finished.empty() ? Finished{} : finished.front();
    }
};

}  // namespace

TEST_F(SessionX11Test, ManualWheelClicksGiveThePageExactlyWithItsHeaderAndFooterOnce) {
    for (bool horizontal : {false, true}) {
        finished.clear();
        PageOptions o;
        o.horizontal = horizontal;
        o.length = 2000;
        o.perClick = 40;
        if (horizontal) o.rect = QRect(150, 200, 900, 500);
        PageProcess page(o);
        ASSERT_TRUE(page.ready());
        ScrollSession& s = capturing(page);
        // The X server sends wheel buttons to the window under the pointer, so the pointer must be
        // over the page before the first click.
        input.moveTo(o.rect.center());
        // A user turning the wheel at an easy pace: one click a frame or so.
        while (page.offset() < page.maxOffset()) {
            const int before = page.offset(), frames = s.frames();
            // In X11 the wheel is made of buttons: 5 is down and 7 is right, and a press with its
            // release is one click.
            input.button(horizontal ? 7 : 5, true);
            input.button(horizontal ? 7 : 5, false);
            ASSERT_TRUE(waitUntil([&] { return page.offset() > before; })) << "the page did not scroll";
            ASSERT_TRUE(waitUntil([&] { return s.frames() > frames + 1; }));
        }
        EXPECT_EQ(s.hintLabel()->text(), "スクロール");
        const Finished f = done(s);
        ASSERT_TRUE(f.picture) << horizontal;
        // A header or footer joined in twice would make the picture longer than the page, so the
        // size is checked as well as the pixels.
        EXPECT_EQ(f.picture->size(), page.whole().size()) << horizontal;
        EXPECT_EQ(differing(*f.picture, page.whole()), 0) << horizontal;
        EXPECT_EQ(f.note, std::nullopt);
    }
}

TEST_F(SessionX11Test, AutomaticScrollingJoinsTheWholePageOnApplicationsOfEveryKind) {
    struct Case {
        const char* name;
        // Zero turns a behaviour off: animateMs 0 moves the page without animation, dropEvery 0
        // ignores no click, and dropEvery 2 ignores every second one.
        int perClick, animateMs, dropEvery;
        bool horizontal;
    } cases[] = {
        {"120 px a click", 120, 0, 0, false},
        {"53 px a click", 53, 0, 0, false},
        {"animated clicks", 100, 150, 0, false},
        {"every other click ignored", 120, 0, 2, false},
        {"sideways page", 60, 0, 0, true},
    };
    for (const auto& c : cases) {
        finished.clear();
        PageOptions o;
        o.perClick = c.perClick;
        o.animateMs = c.animateMs;
        o.dropEvery = c.dropEvery;
        o.horizontal = c.horizontal;
        o.length = 2600;
        if (c.horizontal) o.rect = QRect(150, 200, 900, 500);
        PageProcess page(o);
        ASSERT_TRUE(page.ready()) << c.name;
        ScrollSession& s = capturing(page);
        // The pointer is parked at a known spot so its return can be checked at the end. The wait
        // below makes sure the move has arrived before automatic scrolling starts and takes the
        // pointer over.
        input.moveTo({1700, 1000});
        ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(1700, 1000); }));
        s.toggleAuto();
        ASSERT_TRUE(s.autoRunning()) << c.name;
        // Nothing calls finish() here: the session has to notice the end of the page and finish on
        // its own.
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 120000)) << c.name << " at " << page.offset();
        const Finished& f = finished.front();
        ASSERT_TRUE(f.picture) << c.name;
        EXPECT_EQ(page.offset(), page.maxOffset()) << c.name;
        EXPECT_EQ(f.picture->size(), page.whole().size()) << c.name;
        EXPECT_EQ(differing(*f.picture, page.whole()), 0) << c.name;
        EXPECT_EQ(f.note, std::nullopt) << c.name;
        // The end of the page puts the pointer back where it was.
        EXPECT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(1700, 1000); })) << c.name;
        // Ends the session while its page is still running; the page process goes at the end of
        // this iteration.
        session.reset();
    }
}

// The test display's own mouse has three buttons and no wheel, so the
// user's wheel is left to the table of raw events (hand_events_test).
TEST_F(SessionX11Test, TheUsersClickOrKeyStopsAutomaticScrollingAndItsOwnWheelDoesNot) {
    // Each hand returns false when the display has no device to post on, which fails the test with
    // that reason rather than as a missed stop.
    struct Case { const char* name; std::function<bool()> hand; } cases[] = {
        {"click", [] { return scrolltest::userButton(1); }},
        {"right click", [] { return scrolltest::userButton(3); }},
        {"key", [] { return scrolltest::userKey(38); }},  // a
    };
    for (const auto& c : cases) {
        finished.clear();
        PageOptions o;
        o.length = 20000;  // longer than the test runs
        // At 40 px a click, the 600 px waited for below take at least 15 clicks, enough to show
        // that the session does not mistake its own wheel for the user's.
        o.perClick = 40;
        PageProcess page(o);
        ASSERT_TRUE(page.ready());
        ScrollSession& s = capturing(page);
        s.toggleAuto();
        // Several glides of its own go by without stopping it.
        ASSERT_TRUE(waitUntil([&] { return page.offset() >= 600; }, 30000)) << c.name;
        EXPECT_TRUE(s.autoRunning()) << c.name;
        const QPoint centre = QCursor::pos();
        ASSERT_TRUE(c.hand()) << c.name << ": no device of the display to post on";
        ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); })) << c.name;
        EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
        EXPECT_FALSE(s.ended());
        // Time for a pointer restore to happen, if there were one, before the position is
        // compared.
        testsupport::pump(300);
        EXPECT_EQ(QCursor::pos(), centre) << c.name;  // stopped by the user: the pointer stays
        session.reset();
    }
}

// The hand watcher and the grabbed Escape both see the user's press; which
// runs first varies, and neither order may cancel the capture.
TEST_F(SessionX11Test, TheUsersEscapeStopsAutomaticScrollingAndNeverCancels) {
    PageProcess page(longPage());
    ASSERT_TRUE(page.ready());
    ScrollSession& s = capturing(page);
    // Repeated because one run shows only one of the two orders.
    for (int run = 0; run < 20; ++run) {
        s.toggleAuto();
        ASSERT_TRUE(s.autoRunning()) << run;
        // Waiting for the page to move past this offset makes sure Escape arrives while scrolling
        // is really under way, not just switched on.
        const int from = page.offset();
        ASSERT_TRUE(waitUntil([&] { return page.offset() > from; }, 30000)) << run;
        ASSERT_TRUE(scrolltest::userKey(9)) << "no keyboard of the display to post on";
        ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); })) << run;
        // Leaves time for the slower of the two handlers. If it took the press as a cancel, the
        // session would have ended by the checks below.
        testsupport::pump(200);
        ASSERT_FALSE(s.ended()) << run;
        ASSERT_TRUE(finished.empty()) << run;
        EXPECT_EQ(s.phase(), ScrollSession::Phase::ready) << run;
    }
    // Without automatic scrolling the same key cancels.
    ASSERT_TRUE(scrolltest::userKey(9));
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    // This is how a cancel is reported: no picture, but not a failure either.
    EXPECT_FALSE(finished[0].picture);
    EXPECT_FALSE(finished[0].failed);
}

// Escape is left to its grab, modifiers alone change nothing on the page.
TEST_F(SessionX11Test, TheHandWatchCountsKeysButNotEscapeOrAModifierAlone) {
    // X keycodes are the kernel's key codes plus 8, so Escape is 1 + 8 = 9 and the A key 30 + 8 =
    // 38.
    struct Case { const char* name; uint8_t keycode; bool hand; } cases[] = {
        {"escape", 9, false}, {"shift", 50, false}, {"ctrl", 37, false}, {"alt", 64, false}, {"a", 38, true},
    };
    for (const auto& c : cases) {
        int hands = 0;
        // The watch lasts as long as the returned object, here one iteration. It counts into
        // `hands` by reference, so `hands` is declared first and outlives it.
        auto watch = platform::wheelInput().watchHands([&] { ++hands; });
        ASSERT_TRUE(watch);
        testsupport::pump(100);
        ASSERT_TRUE(scrolltest::userKey(c.keycode)) << c.name;
        if (c.hand) EXPECT_TRUE(waitUntil([&] { return hands > 0; })) << c.name;
        else {
            // That nothing happens can only be shown by waiting a fixed time; the expected case
            // above returns as soon as the key is counted.
            testsupport::pump(500);
            EXPECT_EQ(hands, 0) << c.name;
        }
    }
}

TEST_F(SessionX11Test, AModifierAloneLeavesAutomaticScrollingRunning) {
    PageProcess page(longPage());
    ASSERT_TRUE(page.ready());
    ScrollSession& s = scrollingByItself(page, 200);
    for (uint8_t key : {50, 37, 64}) ASSERT_TRUE(scrolltest::userKey(key));  // Shift, Ctrl, Alt
    // Read after the keys, and the page must then go more than 200 px further: from 240 it has to
    // pass 440. A click already on its way would not be enough.
    const int after = page.offset();
    ASSERT_TRUE(waitUntil([&] { return page.offset() > after + 200; }, 30000));
    EXPECT_TRUE(s.autoRunning());
}

TEST_F(SessionX11Test, DoneBeforeAnyScrollingSavesTheFirstFrameAndSaysSo) {
    PageProcess page({});
    ASSERT_TRUE(page.ready());
    ScrollSession& s = capturing(page);
    const Finished f = done(s);
    ASSERT_TRUE(f.picture);
    // The view is 700 high with a 36 px footer over its bottom, so only the top 664 rows match the
    // top of the whole page. The footer rows are left out of the comparison.
    const QImage first = page.whole().copy(0, 0, 600, 700 - 36);
    EXPECT_EQ(f.picture->size(), QSize(600, 700));
    EXPECT_EQ(differing(f.picture->copy(0, 0, 600, 700 - 36), first), 0);
    EXPECT_EQ(f.note, QString("動かなかったので1画面だけ保存しました"));
}

TEST_F(SessionX11Test, EscWhileTheDirectionIsOpenCancelsAndLeavesNothingBehind) {
    // No direction is picked, so Escape has to work before any scrolling is set up. There is no
    // page process, since none is needed.
    ScrollSession& s = open(QRect(300, 300, 500, 400));
    ASSERT_TRUE(waitUntil([&] { return s.panel()->isVisible() && s.frameView()->isVisible(); }));
    input.tap(xdriver::kEscape);
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_FALSE(finished[0].picture);
    EXPECT_FALSE(finished[0].failed);
    testsupport::pump(200);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // Escape is the desktop's again: a second session can take it.
    finished.clear();
    // If the first session had kept its hold on Escape, the second tap would not reach this one
    // and the last wait would time out.
    ScrollSession& t = open(QRect(300, 300, 500, 400));
    ASSERT_TRUE(waitUntil([&] { return t.panel()->isVisible(); }));
    input.tap(xdriver::kEscape);
    EXPECT_TRUE(waitUntil([&] { return !finished.empty(); }));
}

TEST_F(SessionX11Test, TheBarSitsBelowAboveOrInsideTheRegionOnTheScreen) {
    const platform::Screen screen = platform::screenService().mainScreen();
    // The part of the screen that windows may use, in global coordinates. A region starting at its
    // lower edge leaves no room below, and one that fills it leaves none outside at all.
    const QRectF v = screen.visibleFrame;
    struct Case { const char* name; QRectF rect; } cases[] = {
        {"below", {400, 500, 600, 300}},
        {"above", {400, v.y(), 600, 300}},
        {"inside", v},
    };
    for (const auto& c : cases) {
        const QRect desktop = platform::toDesktop(c.rect, platform::screenService().primaryDesktopRect()).toRect();
        ScrollSession& s = open(desktop);
        ASSERT_TRUE(waitUntil([&] { return s.panel()->isVisible(); }));
        const QRectF bar = global(s.panel()->geometry());
        // The first letter of the name selects the rule; the gap is 14 and y grows upwards. For a
        // bar 40 high, "below" gives 500 - 14 - 40 = 446, so its top edge at 486 is 14 under the
        // region. "Inside" measures the gap from the region's own lower edge.
        const double want = c.name[0] == 'b' ? c.rect.y() - 14 - bar.height()
                            : c.name[0] == 'a' ? c.rect.y() + c.rect.height() + 14
                                               : c.rect.y() + 14;
        EXPECT_NEAR(bar.y(), want, 1) << c.name;
        EXPECT_TRUE(v.contains(bar)) << c.name;
        s.cancel();
    }
}

TEST_F(SessionX11Test, ThePointerOffThePageStopsAutomaticScrollingAndTheBarsStopButtonStopsForGood) {
    const PageOptions o = longPage();
    PageProcess page(o);
    ASSERT_TRUE(page.ready());
    ScrollSession& s = scrollingByItself(page, 300);

    // Off the page the clicks would reach whatever is under the pointer and
    // the page would stand still: the user has taken over, as with a click.
    input.moveTo({1850, 1050});
    ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); }));
    EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
    // Checked before the label is looked up, because the panel pointer may be null when no toast
    // has been shown.
    ASSERT_TRUE(Toast::panel());
    EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(), "ポインタが範囲を出たので自動スクロールを止めました");
    // Read once scrolling has stopped; the page must still be at this offset after a second and a
    // half.
    const int held = page.offset();
    testsupport::pump(1500);
    EXPECT_EQ(page.offset(), held);
    EXPECT_EQ(QCursor::pos(), QPoint(1850, 1050));  // not pulled back
    EXPECT_FALSE(s.ended());
    EXPECT_TRUE(finished.empty());
    // The pointer is still off the page, so the page can move again only if starting puts the
    // pointer back over it.
    s.toggleAuto();
    ASSERT_TRUE(waitUntil([&] { return page.offset() > held; }, 10000));

    // The user's own click on the bar's stop button is the button's, not a
    // hand that stops and then has the button start it again.
    QWidget* stop = s.autoButton();
    ASSERT_TRUE(stop && stop->isVisible());
    input.moveTo(stop->mapToGlobal(stop->rect().center()));
    // The button must have seen the pointer arrive before the press is posted, or the click might
    // not land on it.
    ASSERT_TRUE(waitUntil([&] { return stop->underMouse(); }));
    // Press and release are posted apart, so the hand watch has time to see the press before the
    // release completes the click. If the press alone stopped scrolling, the release would then
    // toggle it on again.
    ASSERT_TRUE(scrolltest::userButton(1, true));
    testsupport::pump(150);
    ASSERT_TRUE(scrolltest::userButton(1, false));
    ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); }));
    // A restart would come only after the stop, so the state is checked again half a second later.
    testsupport::pump(500);
    EXPECT_FALSE(s.autoRunning());
    EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
}
