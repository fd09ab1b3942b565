// Captures from the command line, as scripts and window-manager keys take
// them: the real program on the test display, once without a running copy
// and once carried out by the running copy over the session bus.
#include <gtest/gtest.h>

#include <csignal>

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLockFile>
#include <QPainter>
#include <QProcess>
#include <QWindow>

#include "app/e2e/running_app.h"
#include "support/wait.h"

namespace e2e {
namespace {

constexpr uint32_t kEscape = 0xff1b;

// One run of the command line.
class Cli {
public:
    // Returns once the process has started, or after 10 s, so that pid() can already be used by
    // owner() to look for the command's windows.
    Cli(const QProcessEnvironment& env, const QStringList& args) {
        p_.setProcessEnvironment(env);
        p_.start(KIRUNE_SHOT_BIN, args);
        p_.waitForStarted(10000);
    }
    // A test that leaves early through a failed ASSERT still has its command running, perhaps with
    // a picker over the whole screen. Killing it here keeps that window out of the next test.
    ~Cli() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // Waits for the end while this process's event loop runs (the test's own windows stay drawn).
    bool finish(int timeoutMs = 30000) {
        // May be called again after a timeout, as escapeEnds() does. Output is read only once the
        // process has ended, so out() and err() stay empty until a call has returned true.
        const bool ended = testsupport::waitUntil([&] { return p_.state() == QProcess::NotRunning; }, timeoutMs);
        if (ended) {
            out_ += p_.readAllStandardOutput();
            err_ += QString::fromUtf8(p_.readAllStandardError());
        }
        return ended;
    }
    bool running() const { return p_.state() == QProcess::Running; }
    // A command ended by a signal gives -1, which cannot be mistaken for the statuses the tests
    // expect: 0 for done, 1 for a cancel, 2 for a failure.
    int status() const { return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1; }
    const QByteArray& out() const { return out_; }
    // For commands that print a path: the line break at the end is cut off. Picture bytes must be
    // read through out(), which leaves them untouched.
    QString line() const { return QString::fromLocal8Bit(out_).trimmed(); }
    const QString& err() const { return err_; }
    qint64 pid() const { return p_.processId(); }
    // Sends the signal that Ctrl+C in a terminal would. Call it only while the command runs:
    // afterwards processId() is 0, and kill() with 0 signals the whole process group, this test
    // included.
    void interrupt() { ::kill(pid_t(p_.processId()), SIGINT); }

private:
    QProcess p_;
    QByteArray out_;
    QString err_;
};

// QImage's == is false for different formats even where the pixels look alike, so both sides of a
// comparison are brought to the same format first.
QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Without and with a running copy.
class Script : public testing::TestWithParam<bool> {
protected:
    // A skip or a failed ASSERT in here keeps the test body from running, but TearDown() is still
    // called, so stop() also has to cope with a program that was never started.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X display";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs the session bus";
        // The pointer waits below the text windows of all tests; the lowest of them ends at y =
        // 280 + 440 = 720.
        desk.moveTo({960, 900});
        if (withCopy()) {
            ASSERT_TRUE(app.start());
        }
    }
    void TearDown() override { app.stop(); }
    bool withCopy() const { return GetParam(); }

    // The command gets the environment of `app` even when no copy was started. That keeps its
    // files in the temporary home, where saved() sees them, and lets it meet the copy when there
    // is one.
    std::unique_ptr<Cli> run(const QStringList& args) { return std::make_unique<Cli>(app.environment(), args); }
    // The process whose windows a command opens: the copy, or the command itself.
    qint64 owner(const Cli& cli) const { return withCopy() ? app.pid() : cli.pid(); }
    // RunningApp::overlay() looks only at the program started by `app`; this one takes any
    // process, because without a copy the overlay belongs to the command itself.
    std::optional<XWindow> overlayOf(qint64 pid) const {
        for (const XWindow& w : windowsOf(pid))
            if (w.viewable && w.rect == QRect(0, 0, 1920, 1080)) return w;
        return std::nullopt;
    }
    std::optional<XWindow> countdownOf(qint64 pid) const {
        for (const XWindow& w : windowsOf(pid))
            if (w.viewable && w.title.startsWith("撮影まで")) return w;
        return std::nullopt;
    }
    // The screen as it is, with the copy's own floating windows (a toast),
    // which captures leave out, painted over in both pictures.
    void expectSameAsScreen(QImage picture) {
        // Taken after the command has ended, so whatever the test shows must stay unchanged from
        // the capture until here.
        QImage screen = rgb(desk.grab());
        picture = rgb(picture);
        ASSERT_EQ(picture.size(), QSize(1920, 1080));
        // Without a copy there is nothing to paint over: the command's windows went away with its
        // process. The test's own text window belongs to neither and is compared in full.
        if (withCopy()) {
            QPainter a(&screen), b(&picture);
            for (const XWindow& w : app.viewableWindows()) {
                a.fillRect(w.rect, Qt::magenta);
                b.fillRect(w.rect, Qt::magenta);
            }
        }
        EXPECT_TRUE(picture == screen) << "the picture is the screen";
    }
    // A process that has just mapped its overlay may take its keyboard a
    // moment later: Escape until the command ends.
    bool escapeEnds(Cli& cli) {
        // Each round taps Escape once and gives the command 300 ms to end, which makes about 33
        // taps at most in the 10 s. The round that succeeds has also collected the output.
        return testsupport::waitUntil(
            [&] {
                desk.tapKeysym(kEscape);
                return cli.finish(300);
            },
            10000);
    }
    // The caller must keep the returned label for as long as the text should be on the screen,
    // since destroying it closes the window.
    std::unique_ptr<QLabel> showText(const QString& text, const QRect& rect) {
        auto label = std::make_unique<QLabel>(text);
        // No frame from the window manager, so that the text window takes up just the rectangle
        // asked for.
        label->setWindowFlag(Qt::FramelessWindowHint);
        label->setStyleSheet("background: #fdf3e1; color: #402000; font-size: 40px; padding: 24px;");
        label->setGeometry(rect);
        label->show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }));
        // Being exposed only means that the window may draw. The extra time lets its pixels reach
        // the screen before a capture is compared with it.
        testsupport::pump(300);
        return label;
    }

    RunningApp app;
    Desk desk;
    // Target of the -o paths, kept apart from the save folder so that an empty saved() proves that
    // nothing was written there as well.
    QTemporaryDir out;
};

TEST_P(Script, ScreenWritesExactlyTheNamedFileAndStandardOutputGetsTheSameBytes) {
    auto content = showText("コマンドで撮る", QRect(300, 200, 700, 300));
    const QString file = out.path() + "/f.png";
    auto toFile = run({"screen", "-o", file, "--no-preview"});
    ASSERT_TRUE(toFile->finish());
    EXPECT_EQ(toFile->status(), 0) << toFile->err().toStdString();
    EXPECT_EQ(toFile->line(), file) << "the path is printed";
    expectSameAsScreen(QImage(file));
    EXPECT_TRUE(app.saved().isEmpty()) << "nothing lands in the save folder";

    // A relative path is the caller's, not the copy's.
    QProcessEnvironment env = app.environment();
    // Cli cannot set a working directory, so this run uses QProcess directly. It waits through the
    // event loop all the same, to keep the text window drawn.
    QProcess relative;
    relative.setProcessEnvironment(env);
    relative.setWorkingDirectory(out.path());
    relative.start(KIRUNE_SHOT_BIN, {"screen", "-o", "rel.png", "--no-preview"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return relative.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(relative.exitCode(), 0);
    EXPECT_EQ(QImage(out.path() + "/rel.png").size(), QSize(1920, 1080));

    // A second capture, compared byte for byte with the first one's file. This holds only while
    // the screen is unchanged between the two and equal pixels are encoded to equal bytes.
    auto toStdout = run({"screen", "-o", "-", "--no-preview"});
    ASSERT_TRUE(toStdout->finish());
    EXPECT_EQ(toStdout->status(), 0) << toStdout->err().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(toStdout->out() == f.readAll()) << "the same PNG bytes, " << toStdout->out().size() << " of them";
}

TEST_P(Script, ARegionInDesktopPixelsIsTakenWithoutAPicker) {
    auto content = showText("範囲を指定", QRect(100, 100, 600, 400));
    const QString file = out.path() + "/r.png";
    // The numbers are x, y, width and height: the area runs from (150, 120) to (470, 360), well
    // inside the text window, which spans (100, 100) to (700, 500).
    auto cli = run({"screen", "--region", "150,120,320,240", "-o", file, "--no-preview"});
    ASSERT_TRUE(cli->finish());
    EXPECT_EQ(cli->status(), 0) << cli->err().toStdString();
    const QImage picture = rgb(QImage(file));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    EXPECT_TRUE(picture == rgb(desk.grab().copy(150, 120, 320, 240)));
}

TEST_P(Script, AreaThenADragPrintsThePathOfThePictureItSaved) {
    auto content = showText("範囲を選ぶ", QRect(250, 150, 500, 400));
    auto cli = run({"area", "--no-preview"});
    // The drag must wait for the overlay; sent earlier, it would go to the text window below and
    // the picker would never end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayOf(owner(*cli)).has_value(); }, 20000));
    desk.moveTo({300, 200});
    desk.drag({300, 200}, {700, 500});
    ASSERT_TRUE(cli->finish());
    EXPECT_EQ(cli->status(), 0) << cli->err().toStdString();
    const QString path = cli->line();
    EXPECT_EQ(QFileInfo(path).absolutePath(), app.saveDir());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("スクショ ")) << path.toStdString();
    const QImage picture(path);
    // The drag covers 700 - 300 = 400 by 500 - 200 = 300 pixels. One pixel either way is allowed
    // for whether the end point counts.
    EXPECT_NEAR(picture.width(), 400, 1);
    EXPECT_NEAR(picture.height(), 300, 1);
}

TEST_P(Script, EscapeInThePickerIsACancelThatWritesNothing) {
    auto cli = run({"area"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayOf(owner(*cli)).has_value(); }, 20000));
    ASSERT_TRUE(escapeEnds(*cli));
    EXPECT_EQ(cli->status(), 1);
    EXPECT_TRUE(cli->out().isEmpty());
    EXPECT_TRUE(app.saved().isEmpty());
}

TEST_P(Script, ADelayCountsDownFirstAndEscapeDuringItCancels) {
    const QString file = out.path() + "/d.png";
    QElapsedTimer clock;
    // Started before the command, so a slow start can only add to the time measured. The check
    // below is a lower limit alone, with 100 ms of slack on the 2 s.
    clock.start();
    auto delayed = run({"screen", "--delay", "2", "-o", file, "--no-preview"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return countdownOf(owner(*delayed)).has_value(); }, 20000))
        << "the countdown is shown";
    EXPECT_FALSE(QFileInfo::exists(file)) << "not taken yet";
    keepShot(desk.grab(), "script-countdown");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(file); }, 20000));
    EXPECT_GE(clock.elapsed(), 1900) << "about 2 s later";
    ASSERT_TRUE(delayed->finish());
    EXPECT_EQ(delayed->status(), 0) << delayed->err().toStdString();

    const QString never = out.path() + "/never.png";
    auto cancelled = run({"screen", "--delay", "5", "-o", never});
    ASSERT_TRUE(testsupport::waitUntil([&] { return countdownOf(owner(*cancelled)).has_value(); }, 20000));
    desk.tapKeysym(kEscape);
    // The countdown would run out by itself after 5 s, within this limit, so it is status 1 and
    // the missing file below that tell a cancel from a finished capture.
    ASSERT_TRUE(cancelled->finish(10000)) << "Escape ends the countdown at once";
    EXPECT_EQ(cancelled->status(), 1);
    EXPECT_FALSE(QFileInfo::exists(never));
    EXPECT_TRUE(app.saved().isEmpty());
    EXPECT_FALSE(countdownOf(owner(*cancelled)));
}

TEST_P(Script, APathThatCannotBeWrittenFailsWithTheReasonAndWritesNothingElsewhere) {
    QDir().mkpath(out.path() + "/locked");
    QFile::setPermissions(out.path() + "/locked", QFile::ReadOwner | QFile::ExeOwner);
    // Root may write into the locked folder whatever its permissions say. In that case the path
    // goes through a folder that does not exist, which fails for root too.
    const bool root = QFileInfo(out.path() + "/locked").isWritable();
    const QString bad = root ? out.path() + "/missing/x.png" : out.path() + "/locked/x.png";
    auto cli = run({"screen", "-o", bad, "--no-preview"});
    ASSERT_TRUE(cli->finish());
    EXPECT_EQ(cli->status(), 2);
    EXPECT_TRUE(cli->err().contains(bad)) << cli->err().toStdString();
    EXPECT_TRUE(cli->out().isEmpty());
    EXPECT_TRUE(app.saved().isEmpty()) << "no fallback into the save folder";
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// Whether an MP4 file was completed: its index ("moov") was written.
bool movieComplete(const QString& path) {
    QFile f(path);
    // The name is looked for anywhere in the bytes, without parsing the file. The size check comes
    // first and turns away an empty or barely begun file before it is read.
    return f.open(QIODevice::ReadOnly) && f.size() > 1000 && f.readAll().contains("moov");
}

TEST_P(Script, RecordTwiceStartsAndStopsAMovieAndBothCallsPrintIt) {
    auto content = showText("録画する画面", QRect(380, 280, 640, 440));
    const QString movie = out.path() + "/m.mp4";
    auto first = run({"record", "--region", "400,300,600,400", "-o", movie, "--no-preview"});
    // Recording: its panel is up (below the area).
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The recorded area ends at y = 300 + 400 = 700, so a low window starting beneath that
            // is the panel. A full-screen overlay starts at 0 and is 1080 high, so it fails both
            // conditions.
            for (const XWindow& w : windowsOf(owner(*first)))
                if (w.viewable && w.rect.height() < 80 && w.rect.top() > 700) return true;
            return false;
        },
        20000));
    testsupport::pump(1500);
    EXPECT_TRUE(first->running()) << "the first call waits for the movie";
    // This call is given no file name, so the path it prints can only come from the recording
    // already under way.
    auto second = run({"record"});
    ASSERT_TRUE(second->finish());
    EXPECT_EQ(second->status(), 0) << second->err().toStdString();
    EXPECT_EQ(second->line(), movie);
    ASSERT_TRUE(first->finish());
    EXPECT_EQ(first->status(), 0) << first->err().toStdString();
    EXPECT_EQ(first->line(), movie);
    EXPECT_TRUE(movieComplete(movie));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", movie});
    // Where ffprobe is not installed this check is passed over. The exact match also demands a
    // single stream, as a sound track would add a line of its own.
    if (probe.waitForStarted(5000)) {
        probe.waitForFinished(20000);
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "h264,600,400");
    }
}

TEST_P(Script, AnotherCommandWhileAPickerIsOpenFailsWithTheReason) {
    if (!withCopy()) GTEST_SKIP() << "without a copy a second start runs on its own";
    auto area = run({"area"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayOf(owner(*area)).has_value(); }, 20000));
    auto screen = run({"screen", "-o", out.path() + "/x.png"});
    ASSERT_TRUE(screen->finish());
    EXPECT_EQ(screen->status(), 2);
    EXPECT_TRUE(screen->err().contains("another capture is running")) << screen->err().toStdString();
    // The refused command must leave the open picker alone: it still takes Escape and ends as an
    // ordinary cancel.
    ASSERT_TRUE(escapeEnds(*area));
    EXPECT_EQ(area->status(), 1);
}

TEST_P(Script, CtrlCOnTheCommandClosesItsPickerAndSavesNothing) {
    auto cli = run({"area"});
    // Noted before the interrupt, because QProcess gives 0 as the id of an ended process and the
    // check for a leftover overlay still needs the real one.
    const qint64 shows = owner(*cli);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayOf(shows).has_value(); }, 20000));
    cli->interrupt();
    ASSERT_TRUE(cli->finish());
    if (!withCopy()) EXPECT_EQ(cli->status(), 1) << "a cancel";
    // With a copy the overlay belongs to a process that lives on, so the end of the command does
    // not remove it by itself.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !overlayOf(shows); })) << "no overlay is left behind";
    EXPECT_TRUE(app.saved().isEmpty());
    if (withCopy()) {
        // The copy is free for the next command.
        auto next = run({"screen", "-o", out.path() + "/next.png", "--no-preview"});
        ASSERT_TRUE(next->finish());
        EXPECT_EQ(next->status(), 0) << next->err().toStdString();
    }
}

// A lock left by a copy that holds no bus name (it is still starting, or
// the lock is another process's): the command is carried out all the same.
TEST(ScriptLock, ALockWithoutACopyOnTheBusStillCaptures) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X display";
    // Never started; it only lends its environment, so the lock is the sole sign of a copy.
    RunningApp app;
    const QString display = qEnvironmentVariable("DISPLAY").replace('/', '_');
    // Must be the very name the program uses, or the test would pass without meeting the lock. On
    // display ":99" it ends in "kirune-shot-:99.lock".
    QLockFile lock(app.environment().value("XDG_RUNTIME_DIR") + "/kirune-shot-" + display + ".lock");
    ASSERT_TRUE(lock.tryLock(0));
    QTemporaryDir out;
    Cli cli(app.environment(), {"screen", "-o", out.path() + "/f.png", "--no-preview"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.status(), 0) << cli.err().toStdString();
    EXPECT_EQ(QImage(out.path() + "/f.png").size(), QSize(1920, 1080));
}

// Bool() gives false and then true, so each test runs first alone and then with the copy; the
// names replace the bare 0 and 1 in the test list.
INSTANTIATE_TEST_SUITE_P(Copy, Script, testing::Bool(),
                         [](const auto& info) { return info.param ? "ByTheRunningCopy" : "WithoutACopy"; });

}  // namespace
}  // namespace e2e
