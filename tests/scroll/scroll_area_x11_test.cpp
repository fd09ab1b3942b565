// The document window shown on the test display and captured through the
// real X11 backend at successive scroll positions, as a scroll capture
// takes it: the joined picture has no piece of the scroll bar.
#include <gtest/gtest.h>

#include <QWindow>

#include "capture/capturer.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "scroll/auto_stitcher.h"
#include "scroll/stitch_cases.h"
#include "scroll_area_document.h"
#include "support/wait.h"

using namespace scroll;

namespace {

// Installs the desktop backends before each test and turns the capturer's callbacks into plain
// calls by waiting for the answer.
class ScrollAreaOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // A fatal failure here keeps the test body from running without a backend.
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }

    static std::shared_ptr<capture::Capturer> capturerFor(const QRect& desktop) {
        const platform::Screen s = platform::screenService().mainScreen();
        // The window's rectangle is in desktop coordinates while a region takes global ones, so it
        // is converted against the primary screen's desktop rectangle.
        auto c = capture::Capturer::create(
            capture::Region(s, platform::toGlobal(QRectF(desktop), platform::screenService().primaryDesktopRect())));
        c->includeSelf = true;  // the document window is ours
        bool prepared = false;
        c->prepare([&](auto e) {
            EXPECT_FALSE(e);
            prepared = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return prepared; }));
        return c;
    }

    // Takes one picture and waits for its callback. The result is empty when the capture delivers
    // no picture, so callers check it before use.
    static std::optional<QImage> shoot(capture::Capturer& c) {
        std::optional<QImage> got;
        bool done = false;
        c.shot([&](std::optional<QImage> img) {
            got = std::move(img);
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return got;
    }
};

}  // namespace

TEST_F(ScrollAreaOnScreen, ACapturedDocumentJoinsWithoutItsScrollBar) {
    const QRect window(QPoint(120, 100), QSize(640, 480));
    scrolltest::Document doc(Qt::Vertical, window.size(), window.topLeft());
    // Capturing starts only once the window is exposed, as before that the display has nothing of
    // it to show.
    ASSERT_TRUE(testsupport::waitUntil([&] { return doc.area.windowHandle() && doc.area.windowHandle()->isExposed(); }));
    QScrollBar* bar = doc.bar(Qt::Vertical);
    const int barWidth = doc.area.width() - doc.area.viewport()->width();
    auto capturer = capturerFor(window);

    AutoStitcher a;
    a.force(ScrollAxis::vertical);
    const std::vector<int> values{0, 110, 260, 400, 580, 720, 900};
    int previous = values.front();
    for (int v : values) {
        bar->setValue(v);
        // The same position drawn offscreen is the reference that tells when the display has
        // caught up.
        const QImage drawn = doc.shot(1);
        // The display shows the new position once the window has repainted.
        std::optional<QImage> frame;
        // Each poll takes a new capture, and only one equal to the reference goes on to the
        // stitcher. A frame taken before the repaint would still show the previous position and
        // spoil the distance expected below. After success the frame holds the matching capture.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            frame = shoot(*capturer);
            return frame && samePixels(*frame, drawn);
        })) << "the display never showed scroll position " << v;
        const StepResult r = a.add(*frame);
        const StepResult want = v == values.front() ? StepResult::first() : StepResult::added(v - previous);
        EXPECT_EQ(r, want) << v << ": " << toString(r);
        previous = v;
    }
    const auto joined = a.compose();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->width(), window.width() - barWidth);
    // The joined length is 480 + 900 - 0 = 1380 rows, at scale 1.
    const QImage page = doc.page(Qt::Vertical, values.front(), window.height() + values.back() - values.front(), 1);
    EXPECT_TRUE(samePixels(*joined, page));
}
