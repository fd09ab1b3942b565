// The wlroots recording stream on a private headless sway (a 30 Hz output): pace, damage, the
// part cut and fitted, and our windows left out.
#include "platform/wayland/screencopy_stream.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <future>
#include <mutex>

#include "platform/queues.h"
#include "platform/wayland/our_windows.h"
#include "platform/wayland/screencopy.h"
#include "support/sway_test.h"
#include "support/wait.h"
#include "support/wayland/wl_pattern.h"

using platform::FrameStatus;
using platform::StreamSample;
using platform::wayland::OurWindows;
using platform::wayland::ScreencopyStream;
using platform::wayland::ScreencopyStreamSetup;

namespace {

// Windows of "ours" at rectangles the test names.
class FixedWindows final : public OurWindows {
public:
    explicit FixedWindows(QRegion region) : region_(std::move(region)) {}
    QRegion region(std::chrono::milliseconds) override { return region_; }

private:
    QRegion region_;
};

bool isPattern(const QImage& image, QPoint origin) {
    for (QPoint p : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(image.width() / 2, 7)})
        if ((image.pixel(p) & 0xffffff) != (testsupport::patternPixel(origin.x() + p.x(), origin.y() + p.y()) & 0xffffff))
            return false;
    return true;
}

class ScreencopyStreamTest : public testsupport::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped()) return;
    }
    void TearDown() override {
        stopStream();
        if (window_) {
            window_->kill();
            window_->waitForFinished(5000);
        }
        if (session_) session_->run("swaymsg", {"output HEADLESS-1 mode 1920x1080@30Hz"});
    }

    // One tiled window over the whole output (its coordinates are the layout's), the square of it
    // at `animated` changing at every frame.
    void showWindow(QRect animated = {}) {
        QStringList more;
        if (!animated.isEmpty())
            more << "animate" << QString::number(animated.x()) << QString::number(animated.y())
                 << QString::number(animated.width()) << QString::number(animated.height());
        window_ = session_->startWindow("stream", "640x480", more);
        ASSERT_TRUE(window_) << "the test window did not show";
        // Shown once the compositor shows it, not when it has painted.
        QString why;
        auto copy = platform::wayland::Screencopy::connect(&why);
        ASSERT_TRUE(copy) << why.toStdString();
        const bool onScreen = testsupport::waitUntil([&] {
            auto image = std::async(std::launch::async, [&] { return copy->grab("HEADLESS-1", {}, false, &why); }).get();
            return image && isPattern(image->copy(1000, 900, 100, 100), QPoint(1000, 900));
        });
        ASSERT_TRUE(onScreen) << "the window never covered the output";
    }

    void start(ScreencopyStreamSetup setup) {
        setup.output = "HEADLESS-1";
        stream_ = std::make_unique<ScreencopyStream>(std::move(setup));
        ASSERT_TRUE(stream_->addOutput(
            [this](const StreamSample& s) {
                std::lock_guard lock(mutex_);
                samples_.push_back(s);
            },
            &queue_));
        bool started = false;
        std::optional<platform::CaptureError> error;
        stream_->start([&](std::optional<platform::CaptureError> e) {
            error = e;
            started = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return started; }));
        ASSERT_FALSE(error) << error->message.toStdString();
    }

    // Stopped as the recorder stops it: its thread has ended when the answer comes.
    void stopStream() {
        if (stream_) {
            bool stopped = false;
            stream_->stop([&](std::optional<platform::CaptureError>) { stopped = true; });
            EXPECT_TRUE(testsupport::waitUntil([&] { return stopped; })) << "the stream did not stop";
        }
        stream_.reset();
        queue_.drain();
    }

    std::vector<StreamSample> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    int count(FrameStatus status) {
        int n = 0;
        for (const StreamSample& s : samples()) n += s.status == status;
        return n;
    }
    // The latest complete sample whose picture satisfies `test`, once one has come.
    bool waitForFrame(const std::function<bool(const QImage&)>& test, int timeoutMs = 10000) {
        return testsupport::waitUntil([&] {
            for (const StreamSample& s : samples())
                if (s.status == FrameStatus::complete && test(s.image)) return true;
            return false;
        }, timeoutMs);
    }

    std::unique_ptr<QProcess> window_;
    platform::SerialQueue queue_{"stream test"};
    std::unique_ptr<ScreencopyStream> stream_;
    std::mutex mutex_;
    std::vector<StreamSample> samples_;
};

constexpr int64_t kThirtieth = 1'000'000'000 / 30;

TEST_F(ScreencopyStreamTest, AnAnimationGivesOneFramePerInterval) {
    // Headless sway draws a frame a refresh period after the last one was drawn, so its 30 Hz
    // output gives about 26 frames a second here; 60 Hz stands for a real screen, and gives more
    // frames than the stream may take.
    ASSERT_EQ(session_->run("swaymsg", {"output HEADLESS-1 mode 1920x1080@60Hz"}), 0);
    ASSERT_NO_FATAL_FAILURE(showWindow(QRect(300, 300, 200, 200)));
    // Every frame of the window changes: a frame each interval, and never more than one.
    for (const double rate : {30.0, 10.0}) {
        SCOPED_TRACE(rate);
        {
            std::lock_guard lock(mutex_);
            samples_.clear();
        }
        ASSERT_NO_FATAL_FAILURE(start({.intervalNs = int64_t(1e9 / rate), .queueDepth = 6}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return count(FrameStatus::complete) > 0; }));
        const auto first = samples().front().timeNs;
        ASSERT_TRUE(testsupport::waitUntil([&] { return samples().back().timeNs - first >= 3'000'000'000; }));
        const auto s = samples();
        const double seconds = double(s.back().timeNs - first) / 1e9;
        EXPECT_NEAR((count(FrameStatus::complete) - 1) / seconds, rate, rate / 10) << "over " << seconds << " s";
        // Each frame cost one copy: the copy for the next frame is not asked for while one waits.
        EXPECT_LE(stream_->counts().copies, stream_->counts().complete + 1);
        // (An idle sample marks a moment the window missed a frame, as it may on a loaded machine.)
        std::vector<int64_t> times;
        for (const StreamSample& sample : s)
            if (sample.status == FrameStatus::complete) {
                EXPECT_EQ(sample.image.size(), QSize(1920, 1080));
                times.push_back(sample.timeNs);
            }
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], int64_t(1e9 / rate) - 1'000'000);
        stopStream();
    }
}

TEST_F(ScreencopyStreamTest, AStillScreenCostsNoCopyUntilSomethingChanges) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(start({.intervalNs = kThirtieth}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(FrameStatus::idle) == 1; }))
        << "the pause was not marked";
    const auto still = stream_->counts();
    EXPECT_EQ(still.complete, 1);
    // Whatever time the hand takes to come, the still screen is not copied meanwhile: the
    // change is the next copy, or the one after it when the pointer lands between two frames.
    ASSERT_TRUE(session_->pointer({"move", "700", "400"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(FrameStatus::complete) >= 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(FrameStatus::idle) == 2; }));
    const auto after = stream_->counts();
    EXPECT_LE(after.copies - still.copies, 3);
    EXPECT_EQ(after.idle, 2);
}

TEST_F(ScreencopyStreamTest, ThePartIsCutFromTheOutputAndFittedToTheSize) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    struct Case {
        QRect pixels;
        QSize size;
    };
    for (const Case& c : {Case{{100, 50, 320, 240}, {320, 240}}, Case{{1537, 3, 383, 1077}, {}},
                          Case{{600, 400, 640, 480}, {320, 240}}}) {
        SCOPED_TRACE(c.pixels.x());
        {
            std::lock_guard lock(mutex_);
            samples_.clear();
        }
        ASSERT_NO_FATAL_FAILURE(start({.pixels = c.pixels, .size = c.size, .showsCursor = false, .intervalNs = kThirtieth}));
        ASSERT_TRUE(waitForFrame([](const QImage&) { return true; }));
        const QImage frame = samples().front().image;
        if (c.size.isEmpty() || c.size == c.pixels.size()) {
            ASSERT_EQ(frame.size(), c.pixels.size());
            // Pixel for pixel the pattern at the part's place (the pointer lies elsewhere).
            EXPECT_TRUE(isPattern(frame, c.pixels.topLeft()));
        } else {
            ASSERT_EQ(frame.size(), c.size);
            const QImage expected = testsupport::patternImage(QSize(1920, 1080))
                                        .copy(c.pixels)
                                        .scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_NEAR(qRed(frame.pixel(100, 100)), qRed(expected.pixel(100, 100)), 24);
            EXPECT_NEAR(qGreen(frame.pixel(100, 100)), qGreen(expected.pixel(100, 100)), 24);
        }
        stopStream();
    }
}

TEST_F(ScreencopyStreamTest, OurWindowsAreLeftOutAndTheirChangesAreNoChange) {
    // The animated square stands for our panel's clock; the test says it is ours.
    const QRect panel(300, 300, 200, 200);
    // The pointer away from the part: a cursor that changes over it is a change.
    ASSERT_TRUE(session_->pointer({"move", "1900", "1060"}));
    ASSERT_NO_FATAL_FAILURE(showWindow(panel));
    // What lay under it before it showed (the picker's still): grey.
    QImage before = testsupport::patternImage(QSize(1920, 1080));
    before.fill(QColor(90, 90, 90));
    platform::wayland::rememberScreen("HEADLESS-1", before);
    const QRect part(200, 200, 640, 480);
    ASSERT_NO_FATAL_FAILURE(start({.pixels = part, .showsCursor = false, .intervalNs = kThirtieth,
                                   .ours = std::make_shared<FixedWindows>(QRegion(panel))}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(FrameStatus::idle) == 1; }))
        << "a change inside our window counted as a change";
    const QImage frame = samples().front().image;
    ASSERT_EQ(frame.size(), part.size());
    EXPECT_EQ(frame.pixel(150, 150) & 0xffffff, 0x5a5a5au);  // 300,300 of the screen: ours, painted over
    EXPECT_EQ(frame.pixel(299, 299) & 0xffffff, 0x5a5a5au);
    EXPECT_EQ(frame.pixel(50, 50) & 0xffffff, testsupport::patternPixel(250, 250) & 0xffffff);
    EXPECT_EQ(frame.pixel(300, 50) & 0xffffff, testsupport::patternPixel(500, 250) & 0xffffff);
    // The square changes all the time, yet the frame stays the one before.
    const auto idleCopies = stream_->counts().copies;
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream_->counts().copies >= idleCopies + 10; }));
    EXPECT_EQ(count(FrameStatus::complete), 1);
    EXPECT_EQ(count(FrameStatus::idle), 1);
}

}  // namespace

namespace {

TEST_F(ScreencopyStreamTest, AConsumerBehindStopsTheCopiesAtTheQueuesDepth) {
    ASSERT_NO_FATAL_FAILURE(showWindow(QRect(300, 300, 200, 200)));
    std::mutex gate;
    platform::SerialQueue slow("slow consumer");
    std::unique_lock held(gate);  // let go before the queue waits for its work
    ScreencopyStreamSetup setup{.output = "HEADLESS-1", .intervalNs = kThirtieth, .queueDepth = 2};
    stream_ = std::make_unique<ScreencopyStream>(setup);
    std::atomic<int> handled{0};
    ASSERT_TRUE(stream_->addOutput(
        [&](const StreamSample&) {
            std::lock_guard wait(gate);
            ++handled;
        },
        &slow));
    stream_->start([](std::optional<platform::CaptureError>) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream_->counts().dropped >= 5; }));
    const auto behind = stream_->counts();
    EXPECT_EQ(behind.complete, 2);
    EXPECT_EQ(behind.copies, 2);
    held.unlock();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream_->counts().complete >= 5; }));
    stopStream();
    slow.drain();
    EXPECT_GE(handled.load(), 5);
}

}  // namespace
