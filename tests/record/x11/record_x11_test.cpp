// Recording through the real X11 stream on the test display.
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <thread>

#include "../movie_frames.h"
#include "../movie_probe.h"
#include "moving_pattern.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/x11/capture_stream_x11.h"
#include "platform/x11/connection.h"
#include "record/media_time.h"
#include "record/ui/recorder.h"
#include "support/wait.h"
#include "support/x11_window.h"

namespace {

// Fill of the window laid under the recorder's panel; a movie pixel there that is not near this
// colour counts as the panel showing.
constexpr uint32_t kStrip = 0x3050d0;


// Rec. 709 weights in ten-thousandths, applied to the stored values. The pattern's green field
// gives 125 and its red block 89, both well above the 50 below which a pixel counts as dark.
int luma(QRgb c) { return (2126 * qRed(c) + 7152 * qGreen(c) + 722 * qBlue(c)) / 10000; }

// Compares channel by channel, since video encoding shifts colours a little. For kStrip, whose
// blue is 208, a blue from 184 to 232 passes at the default tolerance.
bool near(QRgb a, uint32_t rgb, int tolerance = 24) {
    return std::abs(qRed(a) - int(rgb >> 16 & 0xff)) <= tolerance && std::abs(qGreen(a) - int(rgb >> 8 & 0xff)) <= tolerance &&
           std::abs(qBlue(a) - int(rgb & 0xff)) <= tolerance;
}

class RecordX11 : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // A fatal failure here keeps the test body from running, so the tests can use the platform
    // services without checking for them.
    void SetUp() override {
        QString why;
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }

    // Sends a fake XTEST motion over a short-lived connection; the detail 0 makes the coordinates
    // absolute on the root window. It returns once Qt reports the new position, so what follows
    // can count on the pointer being there. A failed ASSERT leaves only this helper, not the
    // calling test.
    static void movePointer(QPoint desktop) {
        platform::x11::Connection c;
        xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), int16_t(desktop.x()),
                            int16_t(desktop.y()), 0);
        xcb_flush(c.get());
        ASSERT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == desktop; }));
    }

    static capture::Region regionFor(const QRect& desktop) {
        const platform::Screen s = platform::screenService().mainScreen();
        return capture::Region(s, platform::toGlobal(QRectF(desktop), platform::screenService().primaryDesktopRect()));
    }

    // A stream of `desktop` at its own size, straight from the service.
    static std::unique_ptr<platform::CaptureStream> streamOf(const QRect& desktop, bool cursor = false, int depth = 6) {
        const capture::Region r = regionFor(desktop);
        platform::ContentFilter f;
        f.displayID = r.displayID();
        platform::StreamConfiguration config;
        config.sourceRect = r.sourceRect();
        config.width = desktop.width();
        config.height = desktop.height();
        config.showsCursor = cursor;
        // At most 30 frames a second; the counts expected in the tests below rest on this rate.
        config.minimumFrameInterval = 1.0 / 30;
        config.queueDepth = depth;
        return platform::captureService().makeStream(f, config);
    }

    // False both when the start reports an error and when no answer comes in time. The error is
    // stored before the flag is raised, so it is already final when the wait ends.
    static bool startAndWait(platform::CaptureStream& s) {
        bool started = false;
        std::optional<platform::CaptureError> error;
        s.start([&](std::optional<platform::CaptureError> e) {
            error = e;
            started = true;
        });
        return testsupport::waitUntil([&] { return started; }) && !error;
    }

    // Only the answer counts here; an error passed along with it is ignored.
    static bool stopAndWait(platform::CaptureStream& s, int timeoutMs = 10000) {
        bool stopped = false;
        s.stop([&](std::optional<platform::CaptureError>) { stopped = true; });
        return testsupport::waitUntil([&] { return stopped; }, timeoutMs);
    }
};

}  // namespace

// The whole screen, so that the panel lies inside the recorded area and
// must be left out; a moving pattern in it, the pointer over the pattern.
TEST_F(RecordX11, TenSecondsOfTheWholeScreenShowTheMotionAndThePointerButNotOurPanel) {
    const QRect screen = platform::screenService().mainScreen().pixelGeometry;
    const QRect patternRect(100, 100, 640, 360);
    testsupport::MovingPattern pattern(patternRect);
    // Full width and 200 pixels high at the bottom of the screen, where the panel is expected; the
    // check on panelAt confirms it before any pixel is judged against this colour.
    const QRect stripRect(0, screen.height() - 200, screen.width(), 200);
    testsupport::ForeignWindow strip(stripRect, kStrip);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pattern.viewable() && strip.viewable(); }));
    // This is (420, 350) on the screen, while the block covers the rows 120 to 179.
    const QPoint pointer = patternRect.topLeft() + QPoint(320, 250);  // on the field, below the block's path
    movePointer(pointer);

    const QString path = dir.filePath("録画 e2e.mp4");
    std::optional<QString> url;
    std::optional<QImage> thumb;
    bool failed = true;
    int calls = 0;
    auto recorder = std::make_unique<record::Recorder>(regionFor(screen), path);
    // calls is raised last, so a wait on it finds the other three already filled in.
    recorder->onFinish = [&](std::optional<QString> u, std::optional<QImage> t, bool f) {
        url = u, thumb = t, failed = f, ++calls;
    };
    recorder->start();
    ASSERT_TRUE(recorder->panel());
    // Kept now because the movie's frames are sampled at this place after the recording has ended.
    const QRect panelAt = recorder->panel()->geometry();
    EXPECT_TRUE(stripRect.contains(panelAt))
        << "the panel goes inside an area that fills the screen";
    const int repaintsBefore = pattern.repaints();
    testsupport::pump(10000);
    const int repaints = pattern.repaints() - repaintsBefore;
    recorder->finish();
    // The movie's time begins at its first frame, however long the start took.
    ASSERT_TRUE(recorder->firstFrameTime().valid());
    // Read right after finish() and before the wait for the result, so the time needed to complete
    // the file does not count as movie length.
    const double stoppedAt = (record::MediaTime::hostNow() - recorder->firstFrameTime()).seconds();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 60000));
    ASSERT_TRUE(url) << "failed: " << failed;
    EXPECT_FALSE(failed);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), screen.size());
    // Half of the roughly 600 repaints due in ten seconds, which leaves room for a busy machine.
    EXPECT_GT(repaints, 300) << "the pattern itself kept moving";

    const MovieProbe movie = MovieProbe::of(path);
    EXPECT_EQ(movie.size, screen.size());
    EXPECT_NEAR(movie.duration, stoppedAt, 0.1);
    EXPECT_NEAR(movie.headerDuration, stoppedAt, 0.1);
    // About 300 frames in ten seconds give 30; the bounds allow for a few lost at either end.
    const double rate = movie.decoded / movie.duration;
    EXPECT_GT(rate, 27.0);
    EXPECT_LT(rate, 31.0);

    // The pointer's arrow is near black and white on a green field; our
    // panel's dark fill would show on the blue strip.
    int frames = 0, withPointer = 0, withPanel = 0;
    // A box of 14 by 20 pixels starting just above and left of the pointer's position. QRect's
    // right() and bottom() are the last pixels inside, hence the <= in the loops.
    const QRect around(pointer - QPoint(2, 2), QSize(14, 20));
    ASSERT_TRUE(eachMovieFrame(path, [&](const QImage& img, double) {
        ++frames;
        int dark = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) dark += luma(img.pixel(x, y)) < 50;
        withPointer += dark >= 10;
        const QPoint mid = panelAt.center();
        // Either of two points differing from the strip is enough to count the frame. The movie
        // has the screen's size, so screen positions serve as image positions unscaled.
        withPanel += !near(img.pixel(mid), kStrip) || !near(img.pixel(panelAt.left() + 20, mid.y()), kStrip);
    }));
    EXPECT_EQ(frames, movie.decoded);
    EXPECT_EQ(withPointer, frames);
    EXPECT_EQ(withPanel, 0);
}

// The stream straight from the service, or built by hand without XDamage.
TEST_F(RecordX11, AStillScreenIsSentOnceAndGrabbedOnlyForTheOccasionalCheck) {
    const QRect area(300, 200, 400, 300);
    testsupport::ForeignWindow still(area, 0x808000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return still.viewable(); }));
    // The first stream draws the pointer, so a pointer inside the area would become part of the
    // picture.
    movePointer(QPoint(5, 5));  // away from the area
    testsupport::pump(300);
    for (const bool damage : {true, false}) {
        SCOPED_TRACE(damage ? "with XDamage" : "comparing every grab");
        std::unique_ptr<platform::CaptureStream> stream;
        if (damage) {
            stream = streamOf(area, true);
        } else {
            // Built directly because useDamage is set on the source; this stream has to find
            // changes by comparing what it grabs.
            platform::x11::StreamSource source;
            source.pixels = area;
            source.size = area.size();
            source.intervalNs = 1'000'000'000 / 30;
            source.queueDepth = 6;
            source.useDamage = false;
            stream = std::make_unique<platform::x11::X11CaptureStream>(source);
        }
        ASSERT_TRUE(stream);
        auto* x11 = dynamic_cast<platform::x11::X11CaptureStream*>(stream.get());
        ASSERT_TRUE(x11);
        platform::SerialQueue queue("record");
        // Atomic because the output handler is handed to the queue while the test's own thread
        // reads these.
        std::atomic<int> complete{0}, idle{0};
        std::atomic<uint32_t> lastColour{0};
        ASSERT_TRUE(stream->addOutput(
            [&](const platform::StreamSample& s) {
                if (s.status == platform::FrameStatus::complete) {
                    ++complete;
                    // The middle of the 400 by 300 image; the mask drops alpha so that the value
                    // compares with a plain RGB colour.
                    lastColour = s.image.pixel(200, 150) & 0xffffff;
                } else {
                    ++idle;
                }
            },
            &queue));
        // Started before the stream, so the number of checks allowed below is never reckoned from
        // too short a time.
        QElapsedTimer running;
        running.start();
        ASSERT_TRUE(startAndWait(*stream));
        testsupport::pump(3000);
        // A change outside the area is no change of the area.
        testsupport::ForeignWindow elsewhere(QRect(area.right() + 50, area.top(), 100, 100), 0x00ff00);
        ASSERT_TRUE(testsupport::waitUntil([&] { return elsewhere.viewable(); }));
        testsupport::pump(500);
        // Some three and a half seconds have passed: the still picture came once, and idleness was
        // also reported once rather than at each frame time.
        EXPECT_EQ(complete, 1);
        EXPECT_EQ(idle, 1);
        EXPECT_EQ(lastColour, 0x808000u);
        // After 3600 ms, for example, this allows 1 + 1 + 1 = 3 grabs. Without XDamage, 30 grabs a
        // second make about 100 in that time, so more than 60 shows that it really polls.
        if (damage) EXPECT_LE(x11->counts().grabs, 1 + running.elapsed() / 2000 + 1) << "one check every two seconds";
        else EXPECT_GT(x11->counts().grabs, 60);

        // Covers x 100 to 299 and y 100 to 199 of the image, so the sampled pixel at (200, 150)
        // lies under it. The handler raises complete before it stores the colour, so the count is
        // up to date once the colour is seen.
        testsupport::ForeignWindow cover(area.adjusted(100, 100, -100, -100), 0xff00ff);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lastColour == 0xff00ffu; }));
        EXPECT_EQ(complete, 2);

        if (damage) {
            // The pointer moving into the area is a new frame without a new grab.
            const int64_t grabs = x11->counts().grabs;
            // Inside the area but outside the cover, so only the pointer changes the picture.
            movePointer(area.topLeft() + QPoint(20, 20));
            ASSERT_TRUE(testsupport::waitUntil([&] { return complete == 3; }));
            EXPECT_EQ(x11->counts().grabs, grabs);
            movePointer(QPoint(5, 5));
        }
        ASSERT_TRUE(stopAndWait(*stream));
        // The handler refers to locals of this pass, so queued calls must have run before those go
        // out of scope.
        queue.drain();
    }
}

TEST_F(RecordX11, ASlowConsumerMakesTheStreamSkipFramesWithoutBlockingIt) {
    const QRect area(100, 100, 640, 360);
    testsupport::MovingPattern pattern(area);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pattern.viewable(); }));
    // A depth of 3 fills quickly with a consumer that manages five frames a second against the
    // stream's thirty.
    auto stream = streamOf(area, false, 3);
    ASSERT_TRUE(stream);
    auto* x11 = dynamic_cast<platform::x11::X11CaptureStream*>(stream.get());
    platform::SerialQueue queue("record");
    std::atomic<int> handled{0};
    ASSERT_TRUE(stream->addOutput(
        [&](const platform::StreamSample& s) {
            if (s.status != platform::FrameStatus::complete) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Raised only after the sleep, so a frame still being worked on counts as outstanding
            // below.
            ++handled;
        },
        &queue));
    ASSERT_TRUE(startAndWait(*stream));
    QElapsedTimer t;
    t.start();
    testsupport::pump(2000);
    const auto counts = x11->counts();
    // 200 ms a frame: never more than 3 waiting, the other frame times skipped.
    EXPECT_LE(counts.complete - handled.load(), 3);
    // Two seconds hold about 60 frame times; with some 10 handled and 3 waiting, around 47 are
    // skipped.
    EXPECT_GT(counts.dropped, 30);
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(stopAndWait(*stream));
    // Three outstanding frames would take up to 600 ms to work off, so a stop that waited for a
    // full queue would miss this limit.
    EXPECT_LT(stopping.elapsed(), 500) << "stopping does not wait for the consumer";
    queue.drain();
}

TEST_F(RecordX11, AStreamWhoseDisplayGoesAwayStopsWithAnError) {
    // A display of our own that the test can take away.
    QProcess server;
    server.setProgram("Xvfb");
    // With -displayfd the server picks a free display number and writes it to the given
    // descriptor, here its standard output, so no number has to be fixed in advance.
    server.setArguments({"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp"});
    server.start();
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    // The output can arrive in pieces; the newline marks the number as complete.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }));
    // A line reading 7 becomes the display name :7.
    const QByteArray display = ":" + number.trimmed();
    const QByteArray ours = qgetenv("DISPLAY");

    platform::x11::StreamSource source;
    source.pixels = QRect(0, 0, 320, 240);
    source.size = QSize(320, 240);
    source.intervalNs = 1'000'000'000 / 30;
    source.queueDepth = 6;
    platform::x11::X11CaptureStream stream(source);
    platform::SerialQueue queue("record");
    std::atomic<int> complete{0};
    ASSERT_TRUE(stream.addOutput([&](const platform::StreamSample& s) { complete += s.status == platform::FrameStatus::complete; },
                                 &queue));
    std::optional<platform::CaptureError> error;
    stream.onStopWithError = [&](const platform::CaptureError& e) { error = e; };
    // DISPLAY points to the private server only while the stream starts. It is put back before the
    // result is asserted, so a failed start does not leave the wrong display to later tests.
    qputenv("DISPLAY", display);
    const bool started = startAndWait(stream);  // the stream's thread has connected once this returns
    qputenv("DISPLAY", ours);
    ASSERT_TRUE(started);
    // A frame must have arrived first, so that the error below comes from losing a working display
    // and not from a start that never delivered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return complete > 0; }));
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->domain, "x11");
    // Stopping a stream that already ended still answers.
    EXPECT_TRUE(stopAndWait(stream));
    queue.drain();
}
