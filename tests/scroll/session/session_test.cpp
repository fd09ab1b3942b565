// The scroll session on fake services: a synthetic page whose offset the
// test (manual scrolling) or the fake wheel (automatic scrolling) moves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <deque>
#include <QLabel>
#include <QWidget>

#include "kit/toast.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_pointer_shapes.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_wheel.h"
#include "platform/fake/fake_workspace.h"
#include "platform/geometry.h"
#include "scroll/resting_point.h"
#include "scroll/synthetic_page.h"
#include "scroll/ui/frame_view.h"
#include "scroll/ui/scroll_session.h"
#include "support/wait.h"

using scroll::ScrollSession;
using testsupport::waitUntil;

namespace {

struct Finished {
    std::optional<QImage> picture;
    bool failed = false;
    std::optional<QString> note;
};

class SessionTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    std::shared_ptr<platform::fake::FakeCapture> capture = std::make_shared<platform::fake::FakeCapture>();
    std::shared_ptr<platform::fake::FakeWheel> wheel = std::make_shared<platform::fake::FakeWheel>();
    std::shared_ptr<platform::fake::FakeHotKeys> keys = std::make_shared<platform::fake::FakeHotKeys>();
    // An arrow wherever the pointer is, unless a case lays out links.
    std::shared_ptr<platform::fake::FakePointerShapes> shapes = std::make_shared<platform::fake::FakePointerShapes>();
    scroll::SyntheticPage page{[] {
        scroll::PageDesign d;
        d.width = 480;
        d.height = 600;
        d.length = 2400;
        return d;
    }()};
    int offset = 0;
    std::vector<int> painted;  // the offset of every frame taken
    // When set: the page shows a link's address bubble in the frames taken while it holds.
    std::function<bool()> bubbleNow;
    std::vector<int> bubbled;  // the offsets of frames taken with the bubble
    bool blind = false;        // captures return nothing
    std::optional<std::deque<int>> script;  // when set: one frame per offset, misses between
    int perClick = 100;        // the page's distance for one wheel click
    int clicks = 0;            // clicks the page has seen
    // When set: how far the page moves down for its nth click, which goes down or up.
    std::function<int(int n, bool down)> clickMoves;
    std::vector<Finished> finished;
    std::unique_ptr<ScrollSession> session;

    void SetUp() override {
        screens->list = {platform::fake::makeScreen({0, 0, 1920, 1080}, 1, 7)};
        screens->pointer = {1500, 900};
        platform::setScreenService(screens);
        capture->content.displays = {{7, {0, 0, 1920, 1080}}};
        capture->paint = [this](const platform::ContentFilter&, const platform::StreamConfiguration&) {
            if (blind) return QImage();
            if (script) {
                if (script->empty()) return QImage();
                offset = script->front();
                script->pop_front();
            }
            painted.push_back(offset);
            const bool bubble = bubbleNow && bubbleNow();
            if (bubble) bubbled.push_back(offset);
            return page.frame(offset, 0, std::nullopt, bubble);
        };
        platform::setCaptureService(capture);
        wheel->onClicks = [this](int, int cy) {
            for (int i = 0; i < std::abs(cy); ++i) {
                const bool down = cy < 0;
                const int d = clickMoves ? clickMoves(clicks, down) : down ? perClick : -perClick;
                ++clicks;
                offset = std::clamp(offset + d, 0, maxOffset());
            }
        };
        platform::setWheelInput(wheel);
        platform::setPointerShapes(shapes);
        platform::setHotKeyService(keys);
        platform::setWorkspace(std::make_shared<platform::fake::FakeWorkspace>());
    }
    void TearDown() override {
        session.reset();
        testsupport::pump(50);
        platform::setWheelInput(nullptr);
        platform::setPointerShapes(nullptr);
    }

    int maxOffset() const { return page.design().length - page.design().height; }
    capture::Region region(QRectF rect = {300, 200, 480, 600}) const { return capture::Region(screens->list.front(), rect); }

    ScrollSession& open(QRectF rect = {300, 200, 480, 600}) {
        session = std::make_unique<ScrollSession>(region(rect));
        session->onFinish = [this](std::optional<QImage> picture, bool failed) {
            finished.push_back({picture, failed, session->note});
        };
        session->start();
        return *session;
    }
    ScrollSession& capturing() {
        ScrollSession& s = open();
        s.pickVertical();
        EXPECT_TRUE(waitUntil([&] { return s.frames() >= 1 && s.doneButton()->isEnabled(); }));
        return s;
    }
    // Waits for the next frame taken after now, and for its result.
    void nextFrame(ScrollSession& s) {
        const int n = s.frames();
        ASSERT_TRUE(waitUntil([&] { return s.frames() > n + 1; }));
    }
    QString hint() const { return session->hintLabel()->text(); }
    // Where the session last put the pointer.
    QPointF pointerAt() const { return wheel->moves.empty() ? screens->pointer : wheel->moves.back(); }
    // Runs automatic scrolling to its end, the page showing its bubble while the pointer shows a hand.
    void scrollToTheEnd(ScrollSession& s) {
        bubbleNow = [this] { return shapes->shape() == platform::PointerShape::hand; };
        s.toggleAuto();
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 60000));
        ASSERT_TRUE(finished[0].picture);
        EXPECT_EQ(offset, maxOffset());
    }
    // The points the session tries first, from the view at `at`.
    std::vector<QPointF> candidates(int at) const {
        scroll::RestingArea a;
        a.area = session->region().rect;
        return scroll::restingCandidates(page.frame(at), a, scroll::RestingSearch::tries);
    }
    bool red() const { return session->frameView()->warn(); }
    bool pressEsc() { return keys->press(53, 0); }
};

}  // namespace

TEST_F(SessionTest, DoneBeforeAnyScrollingDeliversTheFirstFrameWithTheNote) {
    ScrollSession& s = capturing();
    s.finish();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished[0].picture);
    EXPECT_FALSE(finished[0].failed);
    EXPECT_EQ(*finished[0].picture, page.frame(0).convertToFormat(finished[0].picture->format()));
    EXPECT_EQ(finished[0].note, QString("動かなかったので1画面だけ保存しました"));
    EXPECT_EQ(s.panel(), nullptr);
    EXPECT_EQ(s.frameView(), nullptr);
}

TEST_F(SessionTest, WhileTheDirectionIsOpenDoneOrEscEndsWithNothingAndNoFailure) {
    for (bool esc : {false, true}) {
        finished.clear();
        ScrollSession& s = open();
        EXPECT_EQ(hint(), "向き");
        ASSERT_EQ(s.dirButtons().size(), 2u);
        EXPECT_FALSE(s.doneButton()->isVisibleTo(s.panel()));
        if (esc) ASSERT_TRUE(pressEsc());
        else s.finish();
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
        EXPECT_FALSE(finished[0].picture);
        EXPECT_FALSE(finished[0].failed);
        EXPECT_TRUE(painted.empty());
        // Escape is given back, and nothing of the session is left on screen.
        EXPECT_EQ(keys->registrationsOf(900), 0) << esc;
        EXPECT_EQ(s.panel(), nullptr);
        testsupport::pump(300);
        EXPECT_TRUE(painted.empty());
        EXPECT_EQ(finished.size(), 1u);
    }
}

TEST_F(SessionTest, DoneDoesNothingWhileTheCapturerIsPrepared) {
    ScrollSession& s = open();
    s.pickVertical();
    EXPECT_FALSE(s.doneButton()->isEnabled());
    s.finish();  // the capturer answers on a later turn
    EXPECT_FALSE(s.ended());
    ASSERT_TRUE(waitUntil([&] { return s.doneButton()->isEnabled(); }));
    s.finish();
    EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
}

TEST_F(SessionTest, ManualScrollingWarnsOnlyWhenBackwardsOrTooFastAndJoinsWithoutAGap) {
    script.emplace({0});
    ScrollSession& s = capturing();
    EXPECT_EQ(hint(), "スクロール");
    EXPECT_EQ(s.heightLabel()->text(), "600 px");
    struct Step { int offset; const char* hint; bool red; } steps[] = {
        {100, "スクロール", false},
        {200, "スクロール", false},
        {150, "逆向き", true},      // back
        {200, "逆向き", true},      // still against the joined end: back stays
        {300, "スクロール", false}, // forward past the joined end
        {1200, "スクロール", false}, // too far: one lost does not warn
        {300, "スクロール", false}, // still: the streak stays
        {1400, "ゆっくり", true},   // the second lost in a row
        {350, "スクロール", false}, // back in reach: joined again
        {450, "スクロール", false},
    };
    for (const auto& st : steps) {
        const int n = s.frames();
        script->push_back(st.offset);
        ASSERT_TRUE(waitUntil([&] { return s.frames() > n; }));
        EXPECT_EQ(hint(), QString(st.hint)) << st.offset;
        EXPECT_EQ(red(), st.red) << st.offset;
    }
    EXPECT_EQ(s.heightLabel()->text(), QString("1,050 px"));
    script->push_back(450);  // the last frame
    s.finish();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    ASSERT_TRUE(finished[0].picture);
    const QImage want = page.expected({0, 100, 200, 300, 350, 450});
    EXPECT_EQ(finished[0].picture->size(), want.size());
    EXPECT_EQ(finished[0].picture->convertToFormat(want.format()), want);
    EXPECT_EQ(finished[0].note, std::nullopt);
}

TEST_F(SessionTest, AutomaticScrollingRunsToTheEndAndPutsThePointerBack) {
    // Where the desktop does not tell the pointer's shape the pointer rests
    // at the region's centre at once; where it does, at the resting point
    // chosen from the next frame.
    for (bool tells : {false, true}) {
        SCOPED_TRACE(tells ? "the shape tells" : "the shape does not tell");
        finished.clear();
        painted.clear();
        offset = 0;
        wheel->moves.clear();
        wheel->posts.clear();
        shapes->shape = [tells] { return tells ? platform::PointerShape::other : platform::PointerShape::unknown; };
        ScrollSession& s = capturing();
        s.toggleAuto();
        ASSERT_TRUE(s.autoRunning());
        EXPECT_EQ(s.phase(), ScrollSession::Phase::automatic);
        EXPECT_EQ(hint(), "自動");
        EXPECT_EQ(s.autoButton()->objectName(), "autoButton");
        EXPECT_EQ(static_cast<QAbstractButton*>(s.autoButton())->text(), "停止");
        ASSERT_TRUE(waitUntil([&] { return !wheel->moves.empty(); }));
        QPointF rest(540, 500);  // the region's centre
        if (tells) {
            ASSERT_TRUE(waitUntil([&] { return s.restingPoint().has_value(); }));
            rest = *s.restingPoint();
            EXPECT_TRUE(s.region().rect.contains(rest));
        } else {
            EXPECT_FALSE(s.restingPoint());
        }
        EXPECT_EQ(wheel->moves.front(), rest);
        std::set<QString> hints;
        while (finished.empty()) {
            ASSERT_TRUE(waitUntil([&] { return !finished.empty() || s.frames() > int(painted.size()) - 1; }, 30000));
            if (s.hintLabel()) hints.insert(hint());
            testsupport::pump(20);
            ASSERT_LT(painted.size(), 2000u);
        }
        EXPECT_EQ(offset, maxOffset());
        EXPECT_FALSE(hints.count("ゆっくり"));
        EXPECT_FALSE(hints.count("逆向き"));
        ASSERT_FALSE(wheel->posts.empty());
        for (const auto& post : wheel->posts) EXPECT_EQ(post.at, rest);  // the wheel goes to the page under the pointer
        EXPECT_EQ(wheel->moves.back(), QPointF(1500, 900));  // where it was before
        ASSERT_TRUE(finished[0].picture);
        const QImage want = page.expected(painted);
        EXPECT_EQ(finished[0].picture->convertToFormat(want.format()), want);
        EXPECT_EQ(finished[0].picture->height(), 2400);
        EXPECT_NEAR(s.pixelsPerClick(), perClick, perClick * 0.15);
    }
}

TEST_F(SessionTest, TheUsersHandOrEscStopsAutomaticScrollingWhereItIs) {
    for (bool esc : {false, true}) {
        finished.clear();
        offset = 0;
        ScrollSession& s = capturing();
        s.toggleAuto();
        ASSERT_TRUE(waitUntil([&] { return offset > 0; }));
        if (esc) ASSERT_TRUE(pressEsc());
        else wheel->hand();
        ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); }));
        EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
        EXPECT_EQ(hint(), "スクロール");
        EXPECT_EQ(wheel->watching(), 0);
        const size_t posts = wheel->posts.size();
        const size_t moves = wheel->moves.size();
        testsupport::pump(300);
        EXPECT_EQ(wheel->posts.size(), posts);  // the glide stopped too
        EXPECT_EQ(wheel->moves.size(), moves);  // and the pointer stays
        EXPECT_FALSE(s.ended());
        // Capturing goes on; a second Esc cancels.
        ASSERT_TRUE(pressEsc());
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
        EXPECT_FALSE(finished[0].picture);
        EXPECT_FALSE(finished[0].failed);
    }
}

TEST_F(SessionTest, ThePointerLeavingTheRegionStopsAutomaticScrollingAndTheBarOnlyHolds) {
    ScrollSession& s = capturing();
    s.toggleAuto();
    screens->pointer = {540, 500};  // where the session put it
    ASSERT_TRUE(waitUntil([&] { return offset >= 300; }));
    // Resting on the bar, as to press its buttons: held, not stopped.
    const QPointF bar = platform::toGlobal(QRectF(s.panel()->frameGeometry()).center(), screens->primaryDesktopRect());
    screens->pointer = bar;
    testsupport::pump(400);
    const int held = offset;
    testsupport::pump(600);
    EXPECT_EQ(offset, held);
    EXPECT_TRUE(s.autoRunning());
    screens->pointer = {540, 500};
    ASSERT_TRUE(waitUntil([&] { return offset > held; }));
    // Out of the region elsewhere: stopped, the session goes on by hand.
    screens->pointer = {1500, 900};
    ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); }));
    EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
    ASSERT_TRUE(Toast::panel());
    EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(), "ポインタが範囲を出たので自動スクロールを止めました");
    nextFrame(s);
    EXPECT_FALSE(s.ended());
    EXPECT_TRUE(finished.empty());
}

TEST_F(SessionTest, WithoutPermissionToPostAutomaticScrollingSaysSoAndCapturingGoesOn) {
    wheel->allowed = false;
    ScrollSession& s = capturing();
    s.toggleAuto();
    EXPECT_EQ(wheel->asked, 1);
    EXPECT_FALSE(s.autoRunning());
    EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
    ASSERT_TRUE(Toast::panel());
    EXPECT_TRUE(Toast::panel()->findChild<QLabel*>("toastText")->text() == "このデスクトップでは自動スクロールの入力を送れません");
    nextFrame(s);
    EXPECT_FALSE(s.ended());
}

TEST_F(SessionTest, TheBarSitsBelowAboveOrInsideTheRegion) {
    const QRectF v = screens->list.front().visibleFrame;
    struct Case { const char* name; QRectF rect; double y; } cases[] = {
        {"below", {300, 400, 480, 400}, 400 - 14},
        {"above at the bottom", {300, v.y(), 480, 300}, v.y() + 300 + 14},
        {"inside when it fills the screen", v, v.y() + 14},
    };
    for (const auto& c : cases) {
        ScrollSession& s = open(c.rect);
        for (int phase = 0; phase < 2; ++phase) {
            const QRectF global = platform::toGlobal(QRectF(s.panel()->geometry()), screens->primaryDesktopRect());
            const double y = c.name[0] == 'b' ? global.y() + global.height() : global.y();
            EXPECT_NEAR(y, c.y, 1) << c.name << " phase " << phase;
            EXPECT_NEAR(global.center().x(), std::clamp(c.rect.center().x(), v.x() + 8 + global.width() / 2, v.right() - 8 - global.width() / 2), 1) << c.name;
            if (!phase) s.pickVertical();
        }
        // The frame lies 4 points outside the region.
        const QRectF frame = platform::toGlobal(QRectF(s.frameView()->geometry()), screens->primaryDesktopRect());
        EXPECT_EQ(frame, c.rect.adjusted(-4, -4, 4, 4)) << c.name;
        s.cancel();
    }
}

TEST_F(SessionTest, FailuresEndTheCaptureOnceWithWhatTheyCanSave) {
    // The screen cannot be captured at all.
    capture->granted = false;
    ScrollSession& s = open();
    s.pickVertical();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_FALSE(finished[0].picture);
    EXPECT_TRUE(finished[0].failed);

    // Frames stop coming: after 25 misses what was joined is saved.
    capture->granted = true;
    finished.clear();
    ScrollSession& t = capturing();
    offset = 100;
    nextFrame(t);
    blind = true;
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 15000));
    ASSERT_TRUE(finished[0].picture);
    EXPECT_EQ(finished[0].picture->height(), 700);
    EXPECT_EQ(finished[0].note, QString("撮れなくなったので止めました"));

    // After the end nothing calls back again.
    t.finish();
    t.cancel();
    testsupport::pump(200);
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(SessionTest, TheOwnerMayDropTheSessionInsideOnFinishOrWhileAFrameIsStitched) {
    ScrollSession& s = capturing();
    s.onFinish = [this](std::optional<QImage> picture, bool failed) {
        finished.push_back({picture, failed, session->note});
        session.reset();
    };
    s.finish();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(session, nullptr);

    // Dropped between beats, with a frame in flight.
    ScrollSession& t = capturing();
    offset = 100;
    const int n = t.frames();
    ASSERT_TRUE(waitUntil([&] { return t.frames() > n; }));
    session.reset();
    testsupport::pump(300);
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(SessionTest, AutomaticScrollingThatCannotGoOnEndsWithANoteOfWhy) {
    struct Case {
        const char* name;
        int start;
        std::function<int(int, bool)> moves;
        QString note;
    } cases[] = {
        // Joins, then every click takes the page back, until it rests at its top
        // within reach of the seam: however the frames fall between the clicks,
        // every later one is a back.
        {"a page that keeps going back", 100, [](int n, bool down) { return (n < 2) == down ? 100 : -100; },
         "ページが戻り続けたので止めました"},
        // Joins, then every click, also one that backs off, jumps forward further
        // than the view: every later frame is lost, never a back or a new join.
        {"a page that jumps past the seam", 0, [](int n, bool down) { return n < 2 ? (down ? 100 : -100) : 700; },
         "継ぎ目を見失ったので止めました"},
    };
    for (const auto& c : cases) {
        finished.clear();
        clicks = 0;
        offset = c.start;
        clickMoves = c.moves;
        ScrollSession& s = capturing();
        s.toggleAuto();
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 60000)) << c.name;
        EXPECT_TRUE(s.joined()) << c.name;
        ASSERT_TRUE(finished[0].picture) << c.name;
        EXPECT_EQ(finished[0].note, c.note) << c.name;
    }
}

namespace {
bool near(QPointF a, QPointF b) { return QLineF(a, b).length() < 3; }
}  // namespace

TEST_F(SessionTest, WhereTheMiddleAndThePlainestLanesAreLinksThePointerRestsWhereNoneIs) {
    ScrollSession& s = capturing();
    const std::vector<QPointF> tries = candidates(0);
    ASSERT_GE(tries.size(), 3u);
    const QPointF middle = s.region().rect.center();
    shapes->shape = [&] {
        const QPointF at = pointerAt();
        const bool link = near(at, tries[0]) || near(at, tries[1]) || std::abs(at.x() - middle.x()) < 100;
        return link ? platform::PointerShape::hand : platform::PointerShape::other;
    };
    scrollToTheEnd(s);
    ASSERT_EQ(s.restingPoint(), tries[2]);
    for (const auto& post : wheel->posts) EXPECT_EQ(post.at, tries[2]);
    // The bubble showed only while the two links were tried, before the page moved.
    EXPECT_FALSE(bubbled.empty());
    for (int at : bubbled) EXPECT_EQ(at, 0);
    const QImage want = page.expected(painted);
    EXPECT_EQ(finished[0].picture->convertToFormat(want.format()), want);
}

TEST_F(SessionTest, WithALinkEverywhereTheTriesAreBoundedAndThePlainestLaneKept) {
    ScrollSession& s = capturing();
    const std::vector<QPointF> tries = candidates(0);
    ASSERT_EQ(tries.size(), size_t(scroll::RestingSearch::tries));
    shapes->shape = [] { return platform::PointerShape::hand; };
    s.toggleAuto();
    ASSERT_TRUE(waitUntil([&] { return !wheel->posts.empty(); }, 30000));
    // Each candidate once, then back to the first: scrolling goes on from there.
    std::vector<QPointF> first = tries;
    first.push_back(tries[0]);
    EXPECT_EQ(wheel->moves, first);
    EXPECT_EQ(s.restingPoint(), tries[0]);
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 60000));
    EXPECT_EQ(offset, maxOffset());
    ASSERT_TRUE(finished[0].picture);
    EXPECT_EQ(finished[0].picture->height(), 2400);
}

TEST_F(SessionTest, WhenThePageMovesALinkUnderThePointerItMovesOff) {
    ScrollSession& s = capturing();
    const QPointF firstRest = candidates(0).front();
    // A link comes under the first resting point once the page has moved 700 points.
    shapes->shape = [&] {
        return near(pointerAt(), firstRest) && offset >= 700 ? platform::PointerShape::hand : platform::PointerShape::other;
    };
    s.toggleAuto();
    ASSERT_TRUE(waitUntil([&] { return s.restingPoint() == firstRest; }));
    ASSERT_TRUE(waitUntil([&] { return s.restingPoint() && *s.restingPoint() != firstRest; }, 30000));
    const QPointF second = *s.restingPoint();
    EXPECT_TRUE(s.region().rect.contains(second));
    EXPECT_GE(offset, 700);
    const size_t posts = wheel->posts.size();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 60000));
    EXPECT_EQ(offset, maxOffset());
    ASSERT_GT(wheel->posts.size(), posts);
    // A glide under way when the link came goes on where it started; the next ones go out at the new place.
    EXPECT_EQ(wheel->posts.back().at, second);
}

namespace {

// A desktop as Wayland ones are: posted pixels land exactly, no client may
// watch the user's input, and none is told where the pointer is.
class ExactSessionTest : public SessionTest {
protected:
    // (decision the post belongs to, pixels) of every post, in order.
    std::vector<std::pair<size_t, double>> landed;

    void SetUp() override {
        SessionTest::SetUp();
        wheel->exact = true;
        wheel->watchable = false;
        wheel->tellsPointer = false;
        wheel->onPixels = [this](double, double dy) {
            landed.push_back({session ? session->decisions().size() : 0, dy});
            offset = std::clamp(offset - int(dy), 0, maxOffset());
        };
    }
    void runAuto(ScrollSession& s) {
        s.toggleAuto();
        ASSERT_TRUE(s.autoRunning());
    }
};

}  // namespace

TEST_F(ExactSessionTest, EveryDecisionLandsWholeAndNoClickIsLearnt) {
    ScrollSession& s = capturing();
    runAuto(s);
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, 60000));
    EXPECT_EQ(offset, maxOffset());
    ASSERT_TRUE(finished[0].picture);
    const QImage want = page.expected(painted);
    EXPECT_EQ(finished[0].picture->convertToFormat(want.format()), want);
    EXPECT_EQ(finished[0].note, std::nullopt);
    // The posts of each decision add up to what the pilot asked; the last may be cut by the end.
    const auto& asked = s.decisions();
    ASSERT_GE(asked.size(), 3u);
    std::vector<double> sums(asked.size() + 1, 0);
    for (const auto& [decision, dy] : landed) sums.at(decision) += dy;
    EXPECT_EQ(sums[0], 0);
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(sums[i], asked[i - 1].dy) << "decision " << i;
    EXPECT_LE(std::abs(sums[asked.size()]), std::abs(asked.back().dy));
    // Nothing to learn where the desktop takes pixels.
    EXPECT_EQ(s.pixelsPerClick(), scroll::ClickLearner::startFigure);
    EXPECT_EQ(wheel->pixelsPerClick(), platform::ClickCounter::defaultPixelsPerClick);
}

TEST_F(ExactSessionTest, ThePageMovedOtherwiseThanPostedStopsAutomaticScrollingWhereItIs) {
    struct Case {
        const char* name;
        int by;  // the user's own scroll, pixels
    } cases[] = {{"scrolled back", -250}, {"scrolled far ahead", 300}};
    for (const auto& c : cases) {
        finished.clear();
        offset = 0;
        ScrollSession& s = capturing();
        runAuto(s);
        ASSERT_TRUE(waitUntil([&] { return offset >= 300; })) << c.name;
        offset = std::clamp(offset + c.by, 0, maxOffset());
        ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); })) << c.name;
        EXPECT_EQ(s.phase(), ScrollSession::Phase::ready) << c.name;
        const size_t posts = wheel->posts.size();
        nextFrame(s);
        EXPECT_EQ(wheel->posts.size(), posts) << c.name;
        EXPECT_FALSE(s.ended()) << c.name;
        s.cancel();
    }
}

TEST_F(ExactSessionTest, WhereTheDesktopDoesNotTellThePointerOnlyOurBarHolds) {
    ScrollSession& s = capturing();
    // Qt's last word on the pointer: over the bar, where the auto button was pressed.
    screens->pointer = platform::toGlobal(QRectF(s.panel()->frameGeometry()).center(), screens->primaryDesktopRect());
    runAuto(s);
    ASSERT_TRUE(waitUntil([&] { return offset >= 300; }));
    // The pointer comes back over the bar: held, not stopped.
    s.panel()->setAttribute(Qt::WA_UnderMouse, true);
    testsupport::pump(400);
    const int held = offset;
    testsupport::pump(600);
    EXPECT_EQ(offset, held);
    EXPECT_TRUE(s.autoRunning());
    s.panel()->setAttribute(Qt::WA_UnderMouse, false);
    ASSERT_TRUE(waitUntil([&] { return offset > held; }));
    EXPECT_TRUE(s.autoRunning());
}

TEST_F(SessionTest, AutomaticScrollingStartsOnlyOnceTheDesktopsDialogAgrees) {
    wheel->asks = true;
    struct Case {
        const char* name;
        bool agree;
        bool cancelMeanwhile;
    } cases[] = {{"agreed", true, false}, {"refused", false, false}, {"agreed after the session was cancelled", true, true}};
    for (const auto& c : cases) {
        finished.clear();
        offset = 0;
        wheel->asking.clear();
        ScrollSession& s = capturing();
        s.toggleAuto();
        s.toggleAuto();  // pressed again while the dialog is open: still one question
        ASSERT_EQ(wheel->asking.size(), 1u) << c.name;
        EXPECT_FALSE(s.autoRunning()) << c.name;
        EXPECT_EQ(s.phase(), ScrollSession::Phase::ready) << c.name;
        if (c.cancelMeanwhile) s.cancel();
        const size_t posts = wheel->posts.size(), moves = wheel->moves.size();
        auto answer = wheel->asking.front();
        answer(c.agree);
        if (c.agree && !c.cancelMeanwhile) {
            EXPECT_TRUE(s.autoRunning()) << c.name;
            EXPECT_EQ(s.phase(), ScrollSession::Phase::automatic) << c.name;
            ASSERT_TRUE(waitUntil([&] { return offset > 0; })) << c.name;
            s.stopAuto();
        } else {
            EXPECT_FALSE(s.autoRunning()) << c.name;
            EXPECT_EQ(wheel->moves.size(), moves) << c.name;  // the pointer was not taken
            if (!c.cancelMeanwhile) nextFrame(s);
            EXPECT_EQ(wheel->posts.size(), posts) << c.name;
        }
        if (!c.agree) {
            ASSERT_TRUE(Toast::panel()) << c.name;
            EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(), "このデスクトップでは自動スクロールの入力を送れません");
        }
        s.cancel();
    }
}
