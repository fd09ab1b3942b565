// The recorder on fake screens and a scripted stream: outcomes, sizes,
// timing, the panel's place and what a failing disk leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <optional>

#include "../movie_probe.h"
#include "kit/buttons.h"
#include "platform/fake/fake_services.h"
#include "record/media_time.h"
#include "record/ui/record_panel.h"
#include "record/ui/recorder.h"
#include "support/small_disk.h"
#include "support/wait.h"

using platform::fake::makeScreen;
using record::Recorder;

namespace {

// What onFinish delivered. The calls are counted so that a second delivery shows up, and so that
// "not called yet" can be told from a call that carried neither movie nor picture.
struct Outcome {
    int calls = 0;
    std::optional<QString> url;
    std::optional<QImage> thumb;
    bool failed = false;
};

// Nanoseconds on the host clock. Sample times are built from it, so a script can place its frames
// before or after the present moment.
int64_t nowNs() { return record::MediaTime::hostNow().value; }

// `count` frames 1/30 s apart from `startNs`, each a different grey.
std::vector<platform::StreamSample> frames(QSize size, int count, int64_t startNs) {
    std::vector<platform::StreamSample> out;
    // Multiplying before dividing keeps the rounding from adding up: frame 29 is at 966'666'666
    // ns, less than one nanosecond off. Frame 0 has the colour (20, 90, 160).
    for (int i = 0; i < count; ++i)
        out.push_back(platform::fake::solidSample(size, QColor(20 + i % 200, 90, 160), startNs + i * 1'000'000'000LL / 30));
    return out;
}

// Holds the fake services that a test scripts and inspects, and builds recorders on them. The
// services are installed globally, while the fixture keeps its own share of them, so changes to
// the fakes made here reach the recorder.
class RecorderTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    std::shared_ptr<platform::fake::FakeCapture> capture = std::make_shared<platform::fake::FakeCapture>();
    QTemporaryDir dir;
    QString path = dir.filePath("録画 test.mp4");

    // The scale of 2 means that a region in points gives a movie of twice as many pixels per side.
    void SetUp() override { useScreen(makeScreen({0, 0, 1440, 900}, 2.0, 1)); }

    void useScreen(const platform::Screen& s) {
        // Screen list and capture content have to describe the same display, so number and frame
        // both come from s. The number is dereferenced, hence a screen without one must not be
        // passed.
        screens->list = {s};
        capture->content.displays = {{*s.number, s.frame}};
        capture->content.applications = {{qint64(getpid()), "self"}};
        platform::setScreenService(screens);
        platform::setCaptureService(capture);
    }

    std::unique_ptr<Recorder> make(QRectF rect, Outcome& out) {
        auto r = std::make_unique<Recorder>(capture::Region(screens->list.front(), rect), path);
        // The callback keeps a reference to out, so the Outcome has to outlive the recorder. The
        // tests declare it first for that reason.
        r->onFinish = [&out](std::optional<QString> url, std::optional<QImage> thumb, bool failed) {
            ++out.calls;
            out.url = url;
            out.thumb = thumb;
            out.failed = failed;
        };
        return r;
    }

    // There may be no live stream yet, or no longer, hence the null check before asking it.
    bool running() const { return capture->liveStream() && capture->liveStream()->running(); }

    // Records the scripted stream until the recording ends by itself, into
    // `disk`, a file system of `kilobytes` of its own (tmpfs, needs root), or
    // under a file size limit of `kilobytes` for this process; false when
    // that case cannot run here.
    bool recordOnSmallDisk(bool tmpfs, int kilobytes, std::optional<testsupport::SmallDisk>& disk, Outcome& out,
                           std::unique_ptr<Recorder>& r) {
        // The limit and the signal handling belong to the whole process, so the old state is kept
        // and put back on both ways out.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, the error the recorder has to cope with.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (tmpfs) {
            disk.emplace(kilobytes);
            if (!disk->ok()) {
                std::signal(SIGXFSZ, oldSignal);
                std::printf("no tmpfs without root: that case is not run\n");
                return false;
            }
            // make() records to the member path, and the tests look there afterwards, so it has to
            // be set before the recorder is built.
            path = disk->path() + "/録画 test.mp4";
        } else {
            path = dir.filePath("録画 limit.mp4");
            rlimit small = old;
            // Lowering just the soft limit leaves the hard one alone, so the old value can be
            // restored without privileges. 64 kilobytes become 65'536 bytes.
            small.rlim_cur = rlim_t(kilobytes) * 1024;
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        r = make({0, 0, 160, 120}, out);
        r->start();
        // Nothing here calls finish(): the recording has to end itself once writing fails.
        const bool delivered = testsupport::waitUntil([&] { return out.calls > 0; }, 60000);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_TRUE(delivered);
        return delivered;
    }
};

}  // namespace

TEST_F(RecorderTest, StoppingWhileTheCapturerPreparesDeliversNothingAndStartsNothingLater) {
    Outcome out;
    auto r = make({100, 100, 400, 300}, out);
    r->start();
    ASSERT_TRUE(r->frameWindow() && r->panel());
    // The recorder may delete its windows, and a QPointer then turns null. The checks below
    // therefore accept a window that is gone as well as one that is hidden.
    QPointer<QWidget> frame = r->frameWindow(), panel = r->panel();
    // No event has been processed since start(), so the answer to the preparation is still on its
    // way. The outcome has to be there as soon as finish() returns.
    r->finish();
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.url);
    EXPECT_FALSE(out.thumb);
    EXPECT_FALSE(out.failed);
    // The prepare answer arrives now, and must start nothing.
    testsupport::pump(200);
    EXPECT_TRUE(capture->streamRequests.empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(!frame || !frame->isVisible());
    EXPECT_TRUE(!panel || !panel->isVisible());
    EXPECT_EQ(out.calls, 1);
}

TEST_F(RecorderTest, StopButtonAndShortcutTogetherDeliverOnceWithTheFirstFrame) {
    capture->streamScript.samples = frames({200, 150}, 20, nowNs());
    Outcome out;
    auto r = make({100, 100, 100, 75}, out);
    r->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    auto buttons = r->panel()->findChildren<kit::SymbolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->symbol(), "stop.fill");
    // The click and the direct call are two stops in a row. The pump after the first delivery
    // gives a second one time to appear.
    buttons.front()->click();
    r->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
    testsupport::pump(200);
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.url);
    EXPECT_EQ(*out.url, path);
    EXPECT_FALSE(out.failed);
    ASSERT_TRUE(out.thumb);
    // A region of 100 × 75 points at scale 2 is 200 × 150 pixels, and the pixel below has the
    // colour of frame 0.
    EXPECT_EQ(out.thumb->size(), QSize(200, 150));
    EXPECT_EQ(out.thumb->pixel(0, 0), QColor(20, 90, 160).rgb());
    const MovieProbe movie = MovieProbe::of(path);
    EXPECT_TRUE(movie.opened);
    // The samples are stamped up to 0.63 s ahead of now. A prompt stop falls before the last of
    // them and so adds no closing picture.
    EXPECT_EQ(movie.decoded, 20);
}

TEST_F(RecorderTest, TheMovieIsTheRegionsPixelsFittedToTheEncodersLimits) {
    struct Case {
        QRectF screen;
        QRectF region;
        QSize movie;
    };
    // 1000 × 600 points become 2000 × 1200 pixels. The full screen would be 5120 × 2880 and is
    // shrunk by 0.8 to the width limit of 4096.
    const Case cases[] = {
        {{0, 0, 1440, 900}, {100, 100, 1000, 600}, {2000, 1200}},
        {{0, 0, 2560, 1440}, {0, 0, 2560, 1440}, {4096, 2304}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie.width());
        useScreen(makeScreen(c.screen, 2.0, 7));
        // Both rows use one fake and one path. The requests and the first movie have to be
        // cleared, or the second row would look at the results of the first.
        capture->streamRequests.clear();
        capture->streamScript.samples = frames(c.movie, 3, nowNs());
        QFile::remove(path);
        Outcome out;
        auto r = make(c.region, out);
        r->start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
        r->finish();
        ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }, 60000));
        ASSERT_EQ(capture->streamRequests.size(), 1u);
        const platform::StreamConfiguration& config = capture->streamRequests.front().second;
        EXPECT_EQ(QSize(config.width, config.height), c.movie);
        EXPECT_TRUE(config.showsCursor);
        EXPECT_DOUBLE_EQ(config.minimumFrameInterval, 1.0 / 30);
        ASSERT_TRUE(out.url);
        EXPECT_EQ(MovieProbe::of(path).size, c.movie);
    }
}

TEST_F(RecorderTest, AScreenThatStoodStillAtTheEndStillLastsUntilTheStop) {
    // One second of change three seconds ago, then only idle samples.
    const int64_t first = nowNs() - 3'000'000'000LL;
    capture->streamScript.samples = frames({320, 200}, 30, first);
    // Idle samples carry a time but no picture. They run from 1.1 to 2.3 s after the first frame
    // and must not count as frames.
    for (int i = 0; i < 5; ++i)
        capture->streamScript.samples.push_back({QImage(), first + 1'100'000'000LL + i * 300'000'000LL, platform::FrameStatus::idle});
    Outcome out;
    auto r = make({0, 0, 160, 100}, out);
    r->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    // The stop happens between these two clock readings, so the movie's length has to lie between
    // them, give or take 0.02 s.
    const double before = (nowNs() - first) / 1e9;
    r->finish();
    const double after = (nowNs() - first) / 1e9;
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
    ASSERT_TRUE(out.url);
    const MovieProbe movie = MovieProbe::of(path);
    EXPECT_EQ(movie.decoded, 30 + 1);  // the last picture shown once more just before the end
    EXPECT_GE(movie.duration, before - 0.02);
    EXPECT_LE(movie.duration, after + 0.02);
    EXPECT_GE(movie.headerDuration, before - 0.02);
}

TEST_F(RecorderTest, TheTimeLabelCountsMinutesPastTheHour) {
    // 4500 s show as 75:00: there is no field for hours, and the minutes simply run on. Seconds
    // are padded to two digits, minutes are not.
    const std::pair<int64_t, const char*> cases[] = {{0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {600, "10:00"}, {4500, "75:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(record::elapsedText(seconds), text) << seconds;

    capture->streamScript.samples = frames({160, 100}, 2, nowNs());
    Outcome out;
    auto r = make({0, 0, 80, 50}, out);
    r->start();
    ASSERT_TRUE(r->timeLabel());
    EXPECT_EQ(r->timeLabel()->text(), "0:00");
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    r->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
}

TEST_F(RecorderTest, WithoutPermissionTheOutcomeIsAFailureAndTheWindowsGo) {
    capture->granted = false;
    Outcome out;
    auto r = make({100, 100, 400, 300}, out);
    r->start();
    // The windows are up right after start(), before the refusal is known, so the test can watch
    // them go.
    QPointer<QWidget> frame = r->frameWindow(), panel = r->panel();
    ASSERT_TRUE(frame && panel);
    EXPECT_TRUE(frame->isVisible() && panel->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
    EXPECT_FALSE(out.url);
    EXPECT_FALSE(out.thumb);
    EXPECT_TRUE(out.failed);
    // Waits, because the windows may disappear a little after the outcome is delivered.
    EXPECT_TRUE(testsupport::waitUntil([&] { return (!frame || !frame->isVisible()) && (!panel || !panel->isVisible()); }));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(RecorderTest, TheStreamOrItsOutputFailingToStartIsAFailureWithoutFile) {
    // Three places to fail: the stream is refused, its output is refused, or its start reports an
    // error.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // Resetting the script keeps the refused output of one round out of the next, which has to
        // get as far as the start error.
        capture->streamScript = {};
        capture->refuseStreams = which == 0;
        capture->streamScript.refuseOutput = which == 1;
        if (which == 2) capture->streamScript.startError = platform::CaptureError{"fake", 3, "no"};
        Outcome out;
        auto r = make({100, 100, 400, 300}, out);
        r->start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
        EXPECT_FALSE(out.url);
        EXPECT_TRUE(out.failed);
        // The file may be removed after the callback. Waiting for that also leaves the path free
        // for the next round.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(path); }));
    }
}

TEST_F(RecorderTest, AStreamThatRunsButNeverDeliversFailsWithoutWaitingForTheStop) {
    capture->streamScript = {};  // starts, and no frame ever comes
    Outcome out;
    auto r = make({100, 100, 400, 300}, out);
    r->start();
    QPointer<QWidget> frame = r->frameWindow(), panel = r->panel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    // No stop is requested, so the recorder has to give up by itself within these ten seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }, 10000));
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(out.url);
    EXPECT_TRUE(testsupport::waitUntil([&] { return (!frame || !frame->isVisible()) && (!panel || !panel->isVisible()); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(path); }));
    // A stop that comes after the failure must not deliver a second outcome.
    r->finish();
    testsupport::pump(100);
    EXPECT_EQ(out.calls, 1);
}

namespace {
// Noise does not compress: a few seconds of it fill any small disk.
std::vector<platform::StreamSample> noiseAfterCalm(int calm, int noisy, int64_t first) {
    std::vector<platform::StreamSample> out = frames({320, 240}, calm, first);
    auto* rng = QRandomGenerator::global();
    // The index goes on from calm, so the noise follows the quiet frames at the same 1/30 s
    // spacing without a gap.
    for (int i = calm; i < calm + noisy; ++i) {
        QImage img(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
            // 24 random bits for the colour, with alpha forced to opaque.
            for (int x = 0; x < img.width(); ++x) row[x] = 0xff000000u | (rng->generate() & 0xffffff);
        }
        out.push_back({img, first + i * 1'000'000'000LL / 30, platform::FrameStatus::complete});
    }
    return out;
}
}  // namespace

TEST_F(RecorderTest, AFullDiskEndsTheRecordingAsAFailureAndLeavesNoFile) {
    // Even the first picture, a fragment of its own, is over either limit.
    capture->streamScript.samples = noiseAfterCalm(0, 120, nowNs());
    for (const bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "a full file system (ENOSPC)" : "a file size limit (EFBIG)");
        std::optional<testsupport::SmallDisk> disk;  // outlives the recorder, which holds a file on it
        Outcome out;
        std::unique_ptr<Recorder> r;
        // False means that the case could not run, as without root, or that no outcome came, which
        // has already been recorded as a failure.
        if (!recordOnSmallDisk(tmpfs, tmpfs ? 48 : 64, disk, out, r)) continue;
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.url);
        EXPECT_TRUE(out.failed);
        // The thumbnail is delivered even though no movie could be kept, so it does not depend on
        // the file.
        EXPECT_TRUE(out.thumb);
        EXPECT_FALSE(QFileInfo::exists(path));
        // The recorder goes first and the event loop runs once more while the small disk still
        // exists, so work queued by the recorder does not find it gone.
        r.reset();
        testsupport::pump(100);
    }
}

TEST_F(RecorderTest, ADiskThatFillsPartWayKeepsTheWholeSecondsBeforeIt) {
    // 2.5 s that compress to little, then seconds of noise the disk has no room for.
    capture->streamScript.samples = noiseAfterCalm(75, 150, nowNs());
    for (const bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "a full file system (ENOSPC)" : "a file size limit (EFBIG)");
        std::optional<testsupport::SmallDisk> disk;  // outlives the recorder, which holds a file on it
        Outcome out;
        std::unique_ptr<Recorder> r;
        if (!recordOnSmallDisk(tmpfs, tmpfs ? 192 : 160, disk, out, r)) continue;
        // Failure and a movie come together here: the recording broke off, yet what was written
        // before is worth keeping.
        EXPECT_TRUE(out.failed);
        ASSERT_TRUE(out.url);
        EXPECT_EQ(*out.url, path);
        EXPECT_EQ(r->writeError(), tmpfs ? ENOSPC : EFBIG);
        // The calm seconds play, cut at a whole fragment; nothing of the noise that did not fit.
        const auto movie = MovieProbe::of(path);
        EXPECT_TRUE(movie.opened);
        // 60 frames are the first two-second fragment. Reaching 225 would mean that the noise had
        // fitted and the limit had not been tested.
        EXPECT_GE(movie.decoded, 60);
        EXPECT_LT(movie.decoded, 225);
        r.reset();
        testsupport::pump(100);
        // Destroying the recorder must not take the rescued movie with it.
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(RecorderTest, AFolderRemovedDuringTheRecordingIsMadeAgainElseTheFallbackHoldsTheMovie) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a file where the folder was" : "the folder removed");
        capture->streamScript.samples = frames({160, 100}, 40, nowNs());
        const QString folder = dir.filePath(blocked ? "blocked" : "removed"), fallback = dir.filePath("standard");
        ASSERT_TRUE(QDir().mkpath(folder));
        path = folder + "/録画 test.mp4";
        Outcome out;
        auto r = make({0, 0, 80, 50}, out);
        r->setFallbackFolder(fallback);
        r->start();
        // Waiting for bytes in the file makes sure that the folder disappears in the middle of the
        // recording and not before it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return running() && QFileInfo(path).size() > 0; }));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (blocked) {
            // A plain file now has the folder's name, so the folder cannot be made again and the
            // fallback has to be used.
            QFile f(folder);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        testsupport::pump(300);
        r->finish();
        ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
        EXPECT_FALSE(out.failed);
        ASSERT_TRUE(out.url);
        EXPECT_EQ(*out.url, blocked ? fallback + "/録画 test.mp4" : path);
        // url() has to follow the movie to where it ended up, not stay at the path first asked
        // for.
        EXPECT_EQ(r->url(), *out.url);
        // The 40 frames include those written before the folder went, so starting an empty movie
        // in the new place would not do.
        EXPECT_GE(MovieProbe::of(*out.url).decoded, 40);
    }
}

TEST_F(RecorderTest, AStreamThatStopsWithAnErrorKeepsWhatWasWritten) {
    capture->streamScript.samples = frames({160, 100}, 30, nowNs());
    Outcome out;
    auto r = make({0, 0, 80, 50}, out);
    r->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    // A stream that breaks after delivering frames ends like a normal stop: the movie is handed
    // over and failed stays false.
    capture->liveStream()->failWith({"fake", 5, "display gone"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return out.calls > 0; }));
    ASSERT_TRUE(out.url);
    EXPECT_FALSE(out.failed);
    EXPECT_GE(MovieProbe::of(path).decoded, 30);
}

TEST_F(RecorderTest, ARecorderDroppedWhileRecordingStillCompletesItsMovie) {
    // Frames of two seconds ago: the frame that closes the movie at the stop comes only with finishing.
    capture->streamScript.samples = frames({160, 100}, 30, nowNs() - 2'000'000'000LL);
    Outcome out;
    auto r = make({0, 0, 80, 50}, out);
    r->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running(); }));
    r.reset();
    // There is no callback to wait for, so the file itself is polled. 31 is the 30 frames plus the
    // closing picture, which tells a finished movie from one that is still being written.
    EXPECT_TRUE(testsupport::waitUntil([&] { return MovieProbe::of(path).decoded == 31; }));
    testsupport::pump(200);
    // A dropped recorder finishes its file but reports to nobody.
    EXPECT_EQ(out.calls, 0);
}

TEST(RecordPanelPlace, BelowTheFrameElseAboveElseInsideTheArea) {
    const QRectF visible(0, 0, 1440, 875);  // y up: the menu bar's 25 points are above 875
    const QSizeF panel(160, 44);
    struct Case {
        const char* name;
        QRectF area;
        QPointF origin;
    };
    // With y up, an origin is the lower left corner. Below: 4 of frame, a gap of 10 and the
    // panel's 44 put it at 242, and centring gives x = 400 + 100 - 80 = 420. An area at y = 20
    // would put it at -38, so it goes above, to 134. At the right edge the centred x of 1340 is
    // pulled back to 1272, which leaves 8 points of margin.
    const Case cases[] = {
        {"below", {400, 300, 200, 100}, {420, 300 - 4 - 10 - 44}},
        {"above: the area is near the bottom", {400, 20, 200, 100}, {420, 120 + 4 + 10}},
        {"inside: the area fills the visible screen", {0, 0, 1440, 875}, {640, 10}},
        {"at the right edge: kept on the screen", {1400, 300, 40, 100}, {1440 - 8 - 160, 300 - 4 - 10 - 44}},
        {"at the left edge: kept on the screen", {0, 300, 30, 100}, {8, 300 - 4 - 10 - 44}},
    };
    for (const Case& c : cases) {
        const QRectF frame = c.area.adjusted(-4, -4, 4, 4);
        const QRectF r = record::panelRect(c.area, frame, panel, visible);
        EXPECT_EQ(r.topLeft(), c.origin) << c.name;
        EXPECT_EQ(r.size(), panel) << c.name;
    }
}
