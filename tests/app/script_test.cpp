// The controller's commands run for a script, over fake desktop services.
#include <fcntl.h>
#include <unistd.h>

#include "app/app_fixture.h"
#include "support/screen_layouts.h"

namespace apptest {
namespace {

using app::ScriptRequest;
using app::ScriptResult;
using app::Verb;

// Adds a way to run one script request to its end, and a folder of its own for the pictures, apart
// from the one the controller saves into.
class Scripted : public Controller {
protected:
    // Returns the result once the callback has delivered it, waiting if it comes later. It is
    // empty when none came before waitUntil gave up, which is why callers assert on it before
    // reading the status.
    std::optional<ScriptResult> run(const ScriptRequest& r) {
        std::optional<ScriptResult> got;
        app->runScript(r, [&](const ScriptResult& result) { got = result; });
        testsupport::waitUntil([&] { return got.has_value(); });
        return got;
    }
    // The defaults are set before the setter runs, so a test can override any of them, the output
    // included.
    ScriptRequest screen(std::function<void(ScriptRequest&)> set) {
        ScriptRequest r;
        r.verb = Verb::screen;
        r.preview = false;
        r.output = out.path() + "/f.png";
        set(r);
        return r;
    }
    QTemporaryDir out;
};

class ScriptedLayouts : public Scripted, public testing::WithParamInterface<testsupport::ScreenLayout> {
protected:
    // The base is set up first so that the layout replaces what it prepared. The list has to be
    // assigned before its entries get their pixel geometry, and the display ids 1 and 2 are the
    // ones the tests look for in the capture's filter.
    void SetUp() override {
        Scripted::SetUp();
        const auto& l = GetParam();
        screens->list = l.screens();
        screens->list[0].pixelGeometry = l.primaryDesktop.toRect();
        screens->list[1].pixelGeometry = l.secondPixels;
        capture->content.displays = {{1, l.primary}, {2, l.second}};
        screens->pointer = l.primary.center();
    }
};

// Desktop pixels name pixels on any screen, at any scale: the capture is of
// the second screen, those pixels and no others.
TEST_P(ScriptedLayouts, ARegionInDesktopPixelsIsThosePixelsOfTheScreenItLiesOn) {
    const auto& l = GetParam();
    app = launch();
    // Counted from the desktop's origin, so the second screen's own corner is added to the offset.
    const QRect pixels(l.secondPixels.topLeft() + QPoint(100, 60), QSize(400, 300));
    const auto result = run(screen([&](auto& r) { r.region = pixels; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ScriptResult::ok) << result->text.toStdString();
    ASSERT_FALSE(capture->requests.empty());
    const auto& [filter, config] = capture->requests.back();
    EXPECT_EQ(filter.displayID, 2u);
    const double s = l.secondScale;
    // The source rectangle is relative to the screen and in its units, not in pixels. At a scale
    // of 2 the region becomes 50, 30, 200 × 150, while the file below still has 400 × 300 pixels.
    EXPECT_EQ(config.sourceRect, QRectF(100 / s, 60 / s, 400 / s, 300 / s));
    EXPECT_EQ(QImage(out.path() + "/f.png").size(), QSize(400, 300)) << "in pixels";

    // Mostly on the primary: the part on it.
    const QRect primaryPixels = l.primaryDesktop.toRect();
    const auto across = run(screen([&](auto& r) {
        r.region = QRect(primaryPixels.topLeft() + QPoint(-20, 10), QSize(300, 200));
    }));
    ASSERT_TRUE(across);
    EXPECT_EQ(capture->requests.back().first.displayID, 1u);
    // The region starts 20 pixels left of the primary screen, so a 300 wide request loses 20 and
    // leaves 280 × 200 if the screen is large enough for the rest.
    const QRect onPrimary = QRect(primaryPixels.topLeft() + QPoint(-20, 10), QSize(300, 200)) & primaryPixels;
    EXPECT_EQ(QImage(out.path() + "/f.png").size(), onPrimary.size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScriptedLayouts, testing::ValuesIn(testsupport::screenLayouts()),
                         testsupport::layoutName);

TEST_F(Scripted, AScreenIsNamedByItsNumberOrItsNameAndAnUnknownOneListsThem) {
    // 640 × 480 at scale 2, hence the 1280 × 960 pixels expected below.
    screens->list.push_back(fake::makeScreen(QRectF(800, 0, 640, 480), 2.0, 2, "HDMI-1"));
    capture->content.displays.push_back({2, QRectF(800, 0, 640, 480)});
    app = launch();
    for (const char* which : {"2", "HDMI-1"}) {
        const auto r = run(screen([&](auto& r) { r.screen = which; }));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, ScriptResult::ok) << which;
        EXPECT_EQ(capture->requests.back().first.displayID, 2u) << which;
        EXPECT_EQ(QImage(out.path() + "/f.png").size(), QSize(1280, 960)) << which;
    }
    const auto missing = run(screen([](auto& r) { r.screen = "3"; }));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, ScriptResult::failed);
    EXPECT_TRUE(missing->text.contains("HDMI-1")) << missing->text.toStdString();
    const auto nowhere = run(screen([](auto& r) { r.region = QRect(5000, 5000, 10, 10); }));
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->status, ScriptResult::failed);
    // Requests that failed must leave the controller free for the next one.
    EXPECT_FALSE(app->busy());
}

TEST_F(Scripted, WhileSomethingRunsAScriptIsRefusedAndTheRunningCaptureGoesOn) {
    app = launch();
    app->captureScreen();
    // The count is already up when captureScreen returns, so the script below surely meets a
    // running capture.
    ASSERT_EQ(app->shooting(), 1);
    const auto r = run(screen([](auto&) {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, ScriptResult::failed);
    EXPECT_EQ(r->text, "another capture is running");
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->shooting() == 0; }));
    EXPECT_EQ(saved().size(), 1u) << "the user's capture is saved as ever";
    EXPECT_FALSE(QFile::exists(out.path() + "/f.png"));
    app->preview().close();
}

TEST_F(Scripted, AClipboardLeftAloneAndAStillIntoAStreamOfBytes) {
    app = launch();
    // This thread runs the controller as well as the reading, so a read that blocked would stop
    // the very code that has to produce the data. The read end is therefore made non-blocking.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QByteArray read;
    std::optional<ScriptResult> got;
    ScriptRequest r;
    r.verb = Verb::screen;
    r.output = "-";
    r.clipboard = false;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // The write end is handed over and the test does not close it. End of file can only be seen
    // once every write descriptor is closed, so reaching it shows that the controller closed this
    // one.
    app->runScript(r, [&](const ScriptResult& result) { got = result; }, fds[1]);
    // Read as it comes: a picture larger than the pipe's buffer must not stall the writer.
    bool ended = false;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) read.append(buf, n);
        // Zero is end of file; -1 only means nothing has arrived yet, and the next round tries
        // again.
        ended = ended || n == 0;
        // The result and the end of the stream may come in either order, so both are awaited.
        return got.has_value() && ended;
    }));
    ::close(fds[0]);
    EXPECT_EQ(got->status, ScriptResult::ok);
    EXPECT_EQ(QImage::fromData(read, "PNG").size(), QSize(800, 600)) << "the stream was written whole and closed";
    EXPECT_TRUE(clipboard->pngBytes.isEmpty());
    EXPECT_TRUE(saved().isEmpty());
    app->preview().close();
}

}  // namespace
}  // namespace apptest
