// The pickers' paths on two screens laid out by the test, with a window
// server and a capture service of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "capture/capture_window.h"
#include "capture/region_picker.h"
#include "capture/window_picker.h"
#include "fake_window_server.h"
#include "platform/accent.h"
#include "platform/desktop.h"
#include "platform/fake/fake_services.h"
#include "support/wait.h"

namespace {

using platform::fake::makeScreen;

// Runs the region picker, the window picker, the window picker's view and the single-window
// capture against fakes, with no real screen or window server. SetUp installs the fakes globally
// and keeps shared pointers to them, so a test changes the screens, the pointer or the window list
// through these and then reads back what the code asked for. Pickers are driven by calling the
// callbacks of their views directly, while the view itself gets key and mouse events or paints
// into an image. Coordinates are global points with y upwards, so the second screen, whose frame
// begins at y = 1080, lies above the first.
class PickersModel : public ::testing::Test {
protected:
    // The services are in place before a test creates a picker. gtest builds a new fixture for
    // each test, so window lists, beep counts and recorded requests start afresh.
    void SetUp() override {
        screens = std::make_shared<platform::fake::FakeScreens>();
        // The second screen stands above the primary one, its left edge further left.
        screens->list = {makeScreen({0, 0, 1920, 1080}, 1, 1), makeScreen({-200, 1080, 1280, 1024}, 2, 2)};
        screens->pointer = {50, 50};
        platform::setScreenService(screens);
        server = std::make_shared<FakeWindowServer>();
        platform::setWindowServer(server);
        sounds = std::make_shared<platform::fake::FakeSounds>();
        platform::setSounds(sounds);
        capture = std::make_shared<platform::fake::FakeCapture>();
        platform::setCaptureService(capture);
    }

    // A description that passes the filter of onScreenWindows() as it stands: layer 0, opaque,
    // owned by a process id that is meant not to be the test's own. Tests then spoil one field at
    // a time.
    static platform::WindowDescription window(uint32_t number, QRectF bounds) {
        platform::WindowDescription d;
        d.number = number;
        d.layer = 0;
        d.ownerPID = 999999;
        d.alpha = 1;
        d.bounds = bounds;
        return d;
    }

    std::shared_ptr<platform::fake::FakeScreens> screens;
    std::shared_ptr<FakeWindowServer> server;
    std::shared_ptr<platform::fake::FakeSounds> sounds;
    std::shared_ptr<platform::fake::FakeCapture> capture;
};

TEST_F(PickersModel, OnScreenWindowsKeepsOrdinaryForeignVisibleWindowsOverFortyPoints) {
    using D = platform::WindowDescription;
    // Each case changes one field of a window that is otherwise kept, so a failure points at a
    // single rule. An absent value is not treated alike everywhere: without an owner or an alpha
    // the window stays, without a layer, a number or bounds it is dropped. Both sides must be more
    // than 40: 40 x 300 fails on the width alone, 300 x 40 on the height alone.
    struct Case {
        const char* name;
        std::function<void(D&)> change;
        bool kept;
    } cases[] = {
        {"ordinary", [](D&) {}, true},
        {"no layer", [](D& d) { d.layer.reset(); }, false},
        {"dock layer", [](D& d) { d.layer = 20; }, false},
        {"our own", [](D& d) { d.ownerPID = getpid(); }, false},
        {"no owner", [](D& d) { d.ownerPID.reset(); }, true},
        {"transparent", [](D& d) { d.alpha = 0; }, false},
        {"no alpha", [](D& d) { d.alpha.reset(); }, true},
        {"no number", [](D& d) { d.number.reset(); }, false},
        {"no bounds", [](D& d) { d.bounds.reset(); }, false},
        {"40 x 300", [](D& d) { d.bounds = QRectF(10, 10, 40, 300); }, false},
        {"300 x 40", [](D& d) { d.bounds = QRectF(10, 10, 300, 40); }, false},
        {"41 x 41", [](D& d) { d.bounds = QRectF(10, 10, 41, 41); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D d = window(5, {100, 50, 200, 100});
        c.change(d);
        server->list = {d};
        EXPECT_EQ(capture::onScreenWindows().size(), c.kept ? 1u : 0u);
    }
}

TEST_F(PickersModel, OnScreenWindowsKeepsTheWindowServersOrderAndFrames) {
    // The window server already speaks global points; a window on the screen
    // above the primary one lies above its height.
    server->list = {window(1, {100, 930, 200, 100}), window(2, {-100, 1180, 300, 400})};
    // No flip and no shift is expected. The second window begins at y = 1180, which is 100 above
    // the lower edge of the upper screen, and its negative x must survive as well.
    const auto wins = capture::onScreenWindows();
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(wins[0], (capture::WinInfo{1, {100, 930, 200, 100}}));
    EXPECT_EQ(wins[1], (capture::WinInfo{2, {-100, 1180, 300, 400}}));
}

TEST_F(PickersModel, RegionPickerReportsInGlobalCoordinatesOnceAndGivesTheFocusBack) {
    auto picker = capture::RegionPicker::create();
    int calls = 0;
    std::optional<capture::Region> got;
    picker->pick([&](std::optional<capture::Region> r) {
        ++calls;
        got = r;
    });
    auto views = picker->views();
    ASSERT_EQ(views.size(), 2u);
    // Two screens give two views, but the input is held once for the whole pick.
    EXPECT_EQ(server->holds, 1);
    // A rectangle on the second screen's view moves by that screen's origin.
    views[1]->onDone(QRectF(10, 20, 100, 50));
    views[0]->onDone(QRectF(1, 1, 30, 30));  // late: ignored
    views[0]->onDone(std::nullopt);
    // The views are still called after the pick has ended, so ending it must not destroy them on
    // the spot. The first answer wins: neither a second rectangle nor a cancel reaches the
    // callback.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->screen, screens->list[1]);
    // The second screen's origin is (-200, 1080), so (10, 20) in its view becomes (-190, 1100) and
    // the size is unchanged.
    EXPECT_EQ(got->rect, QRectF(-190, 1100, 100, 50));
    EXPECT_TRUE(picker->windows().empty());
    ASSERT_EQ(server->activated.size(), 1u);
    // 77 is the window of the application the fake server reports as frontmost. The picker has to
    // remember that application and activate it once when it ends.
    EXPECT_EQ(server->activated[0].window, 77u);
}

TEST_F(PickersModel, EnterTakesTheScreenUnderThePointerElseTheViewsOwn) {
    // The view that gets the key and the screen that is taken may differ. (100, 1500) lies on the
    // upper screen although view 0 has the key; (100, 100) is the reverse; (5000, 5000) lies on no
    // screen, so view 1 falls back to its own.
    struct Case {
        QPointF pointer;
        int viewIndex, screenIndex;
    } cases[] = {{{100, 1500}, 0, 1}, {{100, 100}, 1, 0}, {{5000, 5000}, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x() << "," << c.pointer.y());
        screens->pointer = c.pointer;
        auto picker = capture::RegionPicker::create();
        // Set before pick(), in which the views get their callbacks.
        picker->enterTakesScreen = true;
        std::optional<capture::Region> got;
        picker->pick([&](std::optional<capture::Region> r) { got = r; });
        ASSERT_TRUE(picker->views()[c.viewIndex]->onEnter);
        picker->views()[c.viewIndex]->onEnter();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->screen, screens->screens()[c.screenIndex]);
        // The answer is the screen's whole frame in global points, with the origin (-200, 1080)
        // for the upper screen and not (0, 0).
        EXPECT_EQ(got->rect, screens->list[c.screenIndex].frame);
    }
}

TEST_F(PickersModel, OptionalKeysAreWiredOnlyWhenAsked) {
    auto plain = capture::RegionPicker::create();
    plain->pick([](std::optional<capture::Region>) {});
    // An unset callback is how a view knows that the key means nothing, so neither may be filled
    // in by default.
    for (capture::SelectView* v : plain->views()) EXPECT_FALSE(v->onSpace || v->onEnter);

    auto handing = capture::RegionPicker::create();
    int spaces = 0, calls = 0;
    handing->onSpace = [&] { ++spaces; };
    handing->pick([&](std::optional<capture::Region>) { ++calls; });
    // Space hands over to the caller: the overlay windows go and onSpace runs, but the pick's own
    // callback stays silent, because no region was chosen and nothing was cancelled.
    handing->views()[1]->onSpace();
    EXPECT_EQ(spaces, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(handing->windows().empty());
}

TEST_F(PickersModel, PickerGoneMeansItsViewsCallbacksDoNothing) {
    int calls = 0;
    // A copy of the view's callback, kept so that it outlives the picker and the view. It must
    // notice that the picker is gone instead of reaching into it.
    std::function<void(std::optional<QRectF>)> report;
    {
        auto picker = capture::RegionPicker::create();
        picker->pick([&](std::optional<capture::Region>) { ++calls; });
        report = picker->views()[0]->onDone;
    }
    report(QRectF(0, 0, 20, 20));
    // Covers two things at once: destroying a picker in the middle of a pick reports nothing, and
    // neither does the late call.
    EXPECT_EQ(calls, 0);
}

TEST_F(PickersModel, HighlightTakesTheFrontMostWindowAndShowsItInEveryViewsCoordinates) {
    // Front to back; the two share the edge x = 500.
    server->list = {window(1, {300, 480, 200, 100}), window(2, {500, 480, 300, 100})};
    auto picker = capture::WindowPicker::create();
    // Starts as 0 and not as none, so a callback that was given none would show.
    std::optional<uint32_t> got{0};
    picker->pick([&](std::optional<uint32_t> id) { got = id; });
    EXPECT_FALSE(picker->current());  // the pointer starts on the bare desktop

    struct Case {
        // Both windows contain x = 500, as edges count as inside, and the one listed first wins.
        // At 501 only the second is left, and at 1000 there is none, which must also clear the
        // earlier highlight.
        QPointF at;
        std::optional<uint32_t> id;
    } cases[] = {{{400, 550}, 1}, {{500, 550}, 1}, {{501, 550}, 2}, {{1000, 550}, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        picker->highlight(c.at);
        EXPECT_EQ(picker->current() ? std::optional(picker->current()->id) : std::nullopt, c.id);
    }
    picker->highlight({600, 550});
    const QRectF frame = picker->current()->frame;
    const auto views = picker->views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].second->hover, frame);
    // Every view gets the same frame in its own coordinates, even where it lies outside that view.
    // For the upper screen, (500, 480) less its origin (-200, 1080) is (700, -600).
    EXPECT_EQ(views[1].second->hover, frame.translated(200, -1080));

    // A click carries no position: it takes the window highlighted last, here number 2, whichever
    // view it comes from.
    views[1].second->onClick();
    views[0].second->onClick();  // late: ignored
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(picker->views().empty());
    EXPECT_EQ(server->activated.size(), 1u);
}

TEST_F(PickersModel, WindowPickerEndsWithNoneOnCancelOrAnEmptyClickAndBeepsOnAnEmptyEnter) {
    server->list = {window(1, {300, 480, 200, 100})};
    enum Step { cancel, emptyClick, emptyEnter, enter };
    struct Case {
        Step step;
        bool ends;
        std::optional<uint32_t> id;
        int beeps;
    } cases[] = {{cancel, true, std::nullopt, 0}, {emptyClick, true, std::nullopt, 0},
                 {emptyEnter, false, std::nullopt, 1}, {enter, true, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        sounds->beeps = 0;
        auto picker = capture::WindowPicker::create();
        // Needed beside `got`, since none is both the starting value and a real answer. Only this
        // flag tells a pick that ended with none from one still open.
        bool called = false;
        std::optional<uint32_t> got;
        picker->pick([&](std::optional<uint32_t> id) {
            called = true;
            got = id;
        });
        // Cancel is tried with a window highlighted, to show that the highlight is not returned.
        // The two empty steps point at (1500, 100), away from the only window.
        picker->highlight(c.step == enter || c.step == cancel ? QPointF(400, 550) : QPointF(1500, 100));
        auto view = picker->views()[0].second;
        if (c.step == cancel) view->onCancel();
        else if (c.step == emptyClick) view->onClick();
        else view->onEnter();
        EXPECT_EQ(called, c.ends);
        EXPECT_EQ(got, c.id);
        // Enter over nothing beeps once and leaves the picker open for another try, while a click
        // over nothing ends it.
        EXPECT_EQ(picker->finished(), c.ends);
        EXPECT_EQ(sounds->beeps, c.beeps);
    }
}

TEST_F(PickersModel, PickViewFillsAndOutlinesTheHoverWithRoundCornersAndDimsNothingElse) {
    const QSizeF size(300, 200);
    QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // The view's y points up and the image's rows go down. With a height of 200, y from 50 to
        // 150 maps to rows 50 to 150 again, so this rectangle cannot show a missing flip.
        capture::WindowPickView::draw(p, size, QRectF(50, 50, 200, 100));  // image rows 50..150
    }
    const QRgb centre = img.pixel(150, 100);
    EXPECT_NEAR(qAlpha(centre), qRound(0.22 * 255), 1);
    // The image is premultiplied, so the red read back is already scaled by the alpha: 213 × 0.22
    // is about 47, with an alpha of about 56. The margins allow for rounding.
    EXPECT_NEAR(qRed(centre), qRound(213 * 0.22), 2);
    // The 3-point line fills the band from the edge inwards; its inside is the fill alone.
    for (QPoint p : {QPoint(150, 51), QPoint(150, 52), QPoint(51, 100), QPoint(248, 100)})
        EXPECT_EQ(img.pixel(p), platform::accent().rgba()) << p.x() << "," << p.y();
    EXPECT_NEAR(qAlpha(img.pixel(150, 55)), qRound(0.22 * 255), 1);
    // Round corners of radius 10 leave the very corner empty; outside the hover nothing is drawn.
    EXPECT_EQ(qAlpha(img.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(img.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(150, 160)), 0);

    QImage none(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    {
        QPainter p(&none);
        capture::WindowPickView::draw(p, size, std::nullopt);
    }
    // Every tenth pixel in both directions is enough to find a fill or a dimming. Without a hover
    // the view must leave the image fully transparent.
    for (int y = 0; y < none.height(); y += 10)
        for (int x = 0; x < none.width(); x += 10) ASSERT_EQ(qAlpha(none.pixel(x, y)), 0);
}

TEST_F(PickersModel, PickViewReportsKeysAndButtonsAndNeverARepeatedReturn) {
    struct Case {
        int key;
        bool repeat;
        int cancels, enters;
    } cases[] = {{Qt::Key_Escape, false, 1, 0}, {Qt::Key_Return, false, 0, 1}, {Qt::Key_Enter, false, 0, 1},
                 {Qt::Key_Return, true, 0, 0},  {Qt::Key_Enter, true, 0, 0},   {Qt::Key_Space, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " repeat " << c.repeat);
        // A fresh view for each key. sendEvent delivers before it returns, so the counters can be
        // read at once.
        capture::WindowPickView v(QSizeF(300, 200));
        int cancels = 0, enters = 0;
        v.onCancel = [&] { ++cancels; };
        v.onEnter = [&] { ++enters; };
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.repeat);
        QCoreApplication::sendEvent(&v, &e);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(enters, c.enters);
    }
    capture::WindowPickView v(QSizeF(300, 200));
    int clicks = 0, cancels = 0;
    v.onClick = [&] { ++clicks; };
    v.onCancel = [&] { ++cancels; };
    // Only presses are sent, so both buttons must act on the press and not wait for the release.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &e);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(PickersModel, CaptureWindowAsksForTheWindowAloneAtItsScaleWithoutCursor) {
    platform::CaptureWindow w;
    w.windowID = 9;
    // The fractions are large enough to tell truncation from rounding: rounded, 100.7 x 50.9 would
    // ask for 101 x 51.
    w.frame = QRectF(10, 10, 100.7, 50.9);
    capture->content.windows = {w};
    std::optional<QImage> got;
    double scale = 0;
    bool done = false;
    capture::captureWindow(9, [&](std::optional<QImage> img, double s) {
        got = img;
        scale = s;
        done = true;
    });
    // The answer may come later through the event loop, and the callback writes to locals of this
    // test, so it has to arrive before they are read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(scale, 1.0);
    ASSERT_EQ(capture->requests.size(), 1u);
    const auto& [filter, config] = capture->requests[0];
    EXPECT_EQ(filter.kind, platform::ContentFilter::Kind::window);
    EXPECT_EQ(filter.windowID, 9u);
    EXPECT_EQ(config.width, 100);  // truncated, not rounded
    EXPECT_EQ(config.height, 50);
    EXPECT_FALSE(config.showsCursor);
}

TEST_F(PickersModel, CaptureWindowGivesNoneAndScaleTwoForAGoneWindowOrNoContent) {
    // The list is empty in both passes. With access granted the window is simply gone; without it
    // there is no content to search. The caller sees the same result.
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        capture->granted = granted;
        capture->content.windows.clear();
        bool done = false;
        // Filled with an image, and the scale with 0, so that both expected values can only come
        // from the callback.
        std::optional<QImage> got{QImage(1, 1, QImage::Format_RGB32)};
        double scale = 0;
        capture::captureWindow(9, [&](std::optional<QImage> img, double s) {
            got = img;
            scale = s;
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        EXPECT_FALSE(got);
        EXPECT_EQ(scale, 2.0);
        // A missing window is noticed before a screenshot is requested.
        EXPECT_TRUE(capture->requests.empty());
    }
}

}  // namespace
