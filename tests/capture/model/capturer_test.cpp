/*
 * Checks how a Capturer turns a region into a capture configuration and filter, and how it hands
 * back errors and pictures, all against fake screen and capture services. A test builds a Fixture,
 * adjusts the fakes where needed, creates a Capturer and runs prepare() before looking at
 * config(), filter() or shot(). The Fixture has to come first, since it installs the fakes as the
 * platform's services.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture/capturer.h"
#include "platform/fake/fake_services.h"
#include "support/wait.h"

using platform::fake::makeScreen;

namespace {

struct Fixture {
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    std::shared_ptr<platform::fake::FakeCapture> capture = std::make_shared<platform::fake::FakeCapture>();

    Fixture() {
        // Two screens side by side with different scales, so the same rectangle gives different
        // pixel sizes. Their display ids, 1 and 2, match the entries in the shareable content
        // below.
        screens->list = {makeScreen({0, 0, 1440, 900}, 2.0, 1), makeScreen({1440, 0, 1920, 1080}, 1.0, 2)};
        capture->content.displays = {{1, screens->list[0].frame}, {2, screens->list[1].frame}};
        // This process is listed under its real pid, so the filter has an application of our own
        // to leave out.
        capture->content.applications = {{qint64(getpid()), "self"}, {4242, "other"}};
        platform::setScreenService(screens);
        platform::setCaptureService(capture);
    }

    // Turns the callback into a return value: empty means success, so callers assert false on it.
    // The separate flag is needed because an empty result alone can't show that the callback ran.
    std::optional<platform::CaptureError> prepare(const std::shared_ptr<capture::Capturer>& c) {
        bool called = false;
        std::optional<platform::CaptureError> result;
        c->prepare([&](std::optional<platform::CaptureError> e) {
            result = e;
            called = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return called; }));
        return result;
    }
};

}  // namespace

TEST(Capturer, OutputSizeRoundsHalvesAwayFromZero) {
    struct Case {
        int screen;
        QRectF rect;
        int width, height;
    };
    // At scale 2, 100.3 × 50.5 points are 200.6 × 101 pixels, hence 201 × 101. At scale 1 the
    // halves go up: 50.5 to 51 and 0.5 to 1, where rounding to even would give 50 and 0.
    const Case cases[] = {
        {0, {10, 10, 100.3, 50.5}, 201, 101},
        {1, {1500, 10, 100.3, 50.5}, 100, 51},
        {1, {1500, 10, 0.5, 1.5}, 1, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto capturer = capture::Capturer::create(capture::Region(f.screens->list[c.screen], c.rect));
        ASSERT_FALSE(f.prepare(capturer));
        EXPECT_EQ(capturer->config().width, c.width);
        EXPECT_EQ(capturer->config().height, c.height);
        EXPECT_FALSE(capturer->config().showsCursor);
        EXPECT_EQ(capturer->config().sourceRect, capture::Region(f.screens->list[c.screen], c.rect).sourceRect());
    }
}

TEST(Capturer, LeavesOurOwnApplicationOutUnlessIncludeSelf) {
    Fixture f;
    auto plain = capture::Capturer::create(capture::Region(f.screens->list[0], {0, 0, 10, 10}));
    ASSERT_FALSE(f.prepare(plain));
    EXPECT_EQ(plain->filter()->excludedProcessIDs, std::vector<qint64>{qint64(getpid())});
    EXPECT_EQ(plain->filter()->displayID, 1u);

    auto probe = capture::Capturer::create(capture::Region(f.screens->list[0], {0, 0, 10, 10}));
    // Set before prepare(), after which the filter is read.
    probe->includeSelf = true;
    ASSERT_FALSE(f.prepare(probe));
    EXPECT_TRUE(probe->filter()->excludedProcessIDs.empty());
}

TEST(Capturer, PrepareReportsItsErrors) {
    {
        Fixture f;  // the region's screen is gone from the shareable content
        // Drops display 2, while the screen list still has it, so the region itself can be built.
        f.capture->content.displays.pop_back();
        auto c = capture::Capturer::create(capture::Region(f.screens->list[1], {1500, 0, 10, 10}));
        auto e = f.prepare(c);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain, "shot");
        EXPECT_EQ(e->code, 2);
        EXPECT_FALSE(c->filter());
    }
    {
        Fixture f;  // the service's own error is passed on unchanged
        f.capture->granted = false;
        auto e = f.prepare(capture::Capturer::create(capture::Region(f.screens->list[0], {0, 0, 10, 10})));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain, "fake");
        EXPECT_EQ(e->code, 99);
    }
}

TEST(Capturer, ShotBeforeASuccessfulPrepareAnswersNoneAtOnce) {
    Fixture f;
    f.capture->granted = false;
    auto c = capture::Capturer::create(capture::Region(f.screens->list[0], {0, 0, 10, 10}));
    // The error is ignored on purpose: this call only brings the capturer into the failed state.
    f.prepare(c);
    bool called = false;
    c->shot([&](std::optional<QImage> img) {
        called = true;
        EXPECT_FALSE(img);
    });
    EXPECT_TRUE(called);  // before shot() returned
    // The refusal comes from the capturer itself; no request got as far as the service.
    EXPECT_TRUE(f.capture->requests.empty());
}

TEST(Capturer, ShotDeliversThePictureOnALaterTurn) {
    Fixture f;
    auto c = capture::Capturer::create(capture::Region(f.screens->list[0], {0, 0, 100, 50}));
    ASSERT_FALSE(f.prepare(c));
    std::optional<QImage> got;
    bool called = false;
    c->shot([&](std::optional<QImage> img) {
        got = img;
        called = true;
    });
    // With a successful prepare() the callback must not run inside shot(), unlike the refusal
    // above.
    EXPECT_FALSE(called);
    ASSERT_TRUE(testsupport::waitUntil([&] { return called; }));
    ASSERT_TRUE(got);
    // 100 × 50 points on the screen of scale 2.
    EXPECT_EQ(got->size(), QSize(200, 100));
}
