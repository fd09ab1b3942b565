// Automatic scrolling on a wlroots desktop: our test page runs as a Wayland
// client of a private headless sway, the session captures it through the
// compositor's screen copy and scrolls it with our virtual pointer. Pixels
// land exactly there, so the composed picture is the page, and every scroll
// the pilot asks for moves the page by exactly that much.
#include <gtest/gtest.h>

#include <QPainter>

#include "page_process.h"
#include "platform/pointer_shape.h"
#include "platform/capture_service.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/geometry.h"
#include "platform/wayland/capture_wayland.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/still_source.h"
#include "platform/wayland/virtual_pointer.h"
#include "platform/wayland/window_server_wayland.h"
#include "platform/window_server.h"
#include "platform/wheel_input.h"
#include "scroll/ui/scroll_session.h"
#include "support/sway_test.h"
#include "support/wait.h"

using scroll::ScrollSession;
using scrolltest::PageOptions;
using scrolltest::PageProcess;
using scrolltest::differing;
using testsupport::waitUntil;

namespace {

class SessionWaylandTest : public testsupport::SwayTest {
protected:
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    std::shared_ptr<platform::wayland::Screencopy> copy;
    std::unique_ptr<ScrollSession> session;
    std::optional<QImage> picture;
    bool finished = false;

    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped()) return;
        screens->list = {platform::fake::makeScreen({0, 0, 1920, 1080}, 1, 1, "HEADLESS-1")};
        platform::setScreenService(screens);
        QString why;
        copy = platform::wayland::Screencopy::connect(&why);
        ASSERT_TRUE(copy) << why.toStdString();
        std::shared_ptr<platform::wayland::StillSource> stills = platform::wayland::screencopyStills(copy);
        platform::setCaptureService(std::make_shared<platform::wayland::WaylandCaptureService>(screens, stills, QString()));
        platform::setWindowServer(std::make_shared<platform::wayland::WaylandWindowServer>(screens, stills, true));
        auto wheel = platform::wayland::VirtualPointerWheel::connect(screens, &why);
        ASSERT_TRUE(wheel) << why.toStdString();
        platform::setWheelInput(wheel);
        platform::setPointerShapes(std::make_shared<platform::UnknownPointerShapes>());
        platform::setHotKeyService(std::make_shared<platform::fake::FakeHotKeys>());
        platform::setWorkspace(std::make_shared<platform::fake::FakeWorkspace>());
    }
    void TearDown() override {
        session.reset();
        testsupport::pump(50);
        platform::setWheelInput(nullptr);
        platform::setPointerShapes(nullptr);
    }

    // The page floating where `options.rect` says, once the screen shows its first view.
    std::unique_ptr<PageProcess> showPage(PageOptions options) {
        const QRect r = options.rect;
        const QString place = QStringLiteral("for_window [app_id=\"kirune-scroll-page\"] \"floating enable, "
                                             "move position %1 %2\"").arg(r.x()).arg(r.y());
        QByteArray out, err;
        EXPECT_EQ(session_->run("swaymsg", {place}, &out, {}, 20000, &err), 0) << out.toStdString() << err.toStdString();
        options.environment = session_->environment();
        options.pixels = true;
        auto page = std::make_unique<PageProcess>(options);
        if (!page->ready()) return nullptr;
        // The first view: the whole page's top with its footer below.
        const QImage& whole = page->whole();
        QImage first(r.size(), QImage::Format_RGB32);
        first.fill(Qt::black);
        {
            QPainter p(&first);
            p.drawImage(0, 0, whole.copy(0, 0, r.width(), r.height() - 36));
            p.drawImage(0, r.height() - 36, whole.copy(0, whole.height() - 36, r.width(), 36));
        }
        const bool shown = waitUntil([&] {
            QString why;
            const auto img = copy->grab("HEADLESS-1", r, false, &why);
            return img && differing(*img, first) == 0;
        }, 20000);
        EXPECT_TRUE(shown) << "the page did not show at its place";
        return shown ? std::move(page) : nullptr;
    }

    ScrollSession& capturing(const QRect& desktop) {
        const QRectF rect = platform::toGlobal(QRectF(desktop), screens->primaryDesktopRect());
        session = std::make_unique<ScrollSession>(capture::Region(screens->list.front(), rect));
        session->onFinish = [this](std::optional<QImage> p, bool) {
            picture = std::move(p);
            finished = true;
        };
        session->start();
        session->pickVertical();
        EXPECT_TRUE(waitUntil([&] { return session->frames() >= 1; }));
        return *session;
    }
};

}  // namespace

TEST_F(SessionWaylandTest, AutomaticScrollingGivesThePageExactlyAndEveryDecisionMovesItWhatThePilotAsked) {
    PageOptions o;
    o.rect = QRect(300, 150, 600, 700);
    o.length = 4000;
    auto page = showPage(o);
    ASSERT_TRUE(page);
    ScrollSession& s = capturing(o.rect);
    s.toggleAuto();
    ASSERT_TRUE(s.autoRunning()) << "the virtual pointer is not usable";
    ASSERT_TRUE(waitUntil([&] { return finished; }, 120000));
    EXPECT_EQ(page->offset(), page->maxOffset());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), page->whole().size());
    EXPECT_EQ(differing(*picture, page->whole()), 0);
    EXPECT_EQ(s.note, std::nullopt);

    // The page's events in order, split by the pilot's decisions: each adds up
    // to what was asked, and moved the page that far unless it met its end.
    const auto& asked = s.decisions();
    const auto& events = page->wheelEvents();
    ASSERT_GE(asked.size(), 3u);
    size_t e = 0;
    int before = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        const int want = -asked[i].dy;
        int got = 0;
        while (e < events.size() && got != want && std::abs(got) < std::abs(want)) got += events[e++].forward;
        const bool last = i + 1 == asked.size();
        if (last && e == events.size() && std::abs(got) < std::abs(want)) break;  // cut by the end of the capture
        ASSERT_EQ(got, want) << "decision " << i << " of " << asked.size();
        const int after = events[e - 1].offset;
        if (after != page->maxOffset() && after != 0) {
            EXPECT_EQ(after - before, want) << "decision " << i;
        }
        before = after;
    }
    EXPECT_EQ(e, events.size()) << "the page took scrolling nobody asked for";
}

TEST_F(SessionWaylandTest, TheUsersOwnScrollingStopsAutomaticScrollingWhereItIs) {
    PageOptions o;
    o.rect = QRect(300, 150, 600, 700);
    o.length = 20000;  // longer than the test runs
    auto page = showPage(o);
    ASSERT_TRUE(page);
    ScrollSession& s = capturing(o.rect);
    s.toggleAuto();
    ASSERT_TRUE(s.autoRunning());
    ASSERT_TRUE(waitUntil([&] { return page->offset() >= 400; }, 30000));
    // A touchpad of the user's own on the same seat, over the page, scrolls it back.
    ASSERT_TRUE(session_->pointer({"wheel", "0", "-300", "finger"}));
    ASSERT_TRUE(waitUntil([&] { return !s.autoRunning(); }, 10000));
    EXPECT_EQ(s.phase(), ScrollSession::Phase::ready);
    const size_t taken = page->wheelEvents().size();
    const int frames = s.frames();
    ASSERT_TRUE(waitUntil([&] { return s.frames() >= frames + 4; }));
    EXPECT_EQ(page->wheelEvents().size(), taken) << "our scrolling went on";
    EXPECT_FALSE(s.ended());
}
