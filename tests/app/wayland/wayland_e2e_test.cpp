// The real program on a private headless sway: keys from a virtual keyboard
// (wtype), drags and clicks from a virtual pointer, the compositor's own
// capture (grim) and clipboard (wl-paste) as references.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <unistd.h>

#include <utility>

#include "app/e2e/notifier_host.h"
#include "record/movie_frames.h"
#include "app/wayland/wayland_app.h"
#include "support/wait.h"
#include "support/wayland/wl_pattern.h"
#include "support/wayland_session.h"

namespace {

using testsupport::WaylandSession;
using testsupport::waitUntil;
using wl::App;
using wl::Desk;
using wl::bytes;
using wl::samePixels;

class OnSway : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        session_ = WaylandSession::sway(&why, false);
        if (!session_) GTEST_SKIP() << "no headless sway on this machine: " << why.toStdString();
        desk_ = std::make_unique<Desk>(session_);
        // A tray host on the session's bus, as the desktop's panel would offer.
        if (!tray_) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", session_->environment().value("DBUS_SESSION_BUS_ADDRESS").toLocal8Bit());
            tray_ = new e2e::NotifierHost;
            ASSERT_TRUE(tray_->publish());
        }
        ensureBackground();
        app_ = std::make_unique<App>(session_->environment());
    }
    void TearDown() override { app_.reset(); }

    // A background with a different colour at every pixel, so that a picture
    // off by one pixel or in the wrong channel order cannot pass.
    void ensureBackground() {
        static QString file;
        if (file.isEmpty()) {
            file = session_->runtimeDir() + "/../pattern.png";
            QImage img(1920, 1080, QImage::Format_RGB32);
            QRandomGenerator rng(26);
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFF);
            }
            ASSERT_TRUE(img.save(file));
            pattern_ = img;
            ASSERT_TRUE(desk_->sway("output HEADLESS-1 bg " + file + " stretch"));
        }
        if (pattern_.isNull()) pattern_.load(file);
        // The pointer in the corner: headless sway draws it into every frame.
        desk_->pointer({"move", "1919", "1079"});
        auto corner = [](QImage img) {
            img = img.convertToFormat(QImage::Format_RGB32);
            QPainter(&img).fillRect(QRect(1919 - 48, 1079 - 48, 49, 49), Qt::magenta);
            return img;
        };
        QString why;
        ASSERT_TRUE(waitUntil([&] { return samePixels(corner(desk_->grab()), corner(pattern_), &why); }, 20000))
            << why.toStdString();
    }
    // Our cover over the whole screen, with the keyboard.
    bool waitCover() {
        return waitUntil([&] { return desk_->focusedView(app_->pid()).size() == QSize(1920, 1080); });
    }
    void expectSame(const QImage& got, const QImage& want, const char* what) {
        QString why;
        EXPECT_TRUE(samePixels(got, want, &why)) << what << ": " << why.toStdString();
    }

    WaylandSession* session_ = nullptr;
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<App> app_;
    static inline QImage pattern_;
    static inline e2e::NotifierHost* tray_ = nullptr;
};

TEST_F(OnSway, TheFullScreenKeySavesTheCompositorsPictureCopiesItAndLeavesThePreviewOut) {
    ASSERT_TRUE(app_->start());
    const QImage before = desk_->grab();
    desk_->chord({"ctrl", "shift"}, "3");
    const auto file = app_->waitForSaved("スクショ ");
    ASSERT_TRUE(file) << "no picture after the key";
    EXPECT_TRUE(QRegularExpression(R"(/スクショ \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.png$)").match(*file).hasMatch())
        << file->toStdString();
    expectSame(QImage(*file), before, "the saved picture against grim's");

    // The clipboard holds the very file, whichever window has the focus.
    QByteArray pasted;
    EXPECT_TRUE(waitUntil([&] {
        pasted = desk_->run("wl-paste", {"-t", "image/png"});
        return pasted == bytes(*file);
    })) << "wl-paste gave " << pasted.size() << " bytes for a file of " << bytes(*file).size();

    // The preview is up now; a second picture must not hold it.
    ASSERT_TRUE(waitUntil([&] { return !desk_->views(app_->pid()).empty(); })) << "no preview shown";
    desk_->chord({"ctrl", "shift"}, "3");
    const auto second = app_->waitForSaved("スクショ ", 2);
    ASSERT_TRUE(second);
    expectSame(QImage(*second), before, "a picture taken while the preview shows");
    EXPECT_TRUE(waitUntil([&] { return !desk_->views(app_->pid()).empty(); })) << "the preview came not back";
}

TEST_F(OnSway, AnAreaDragGivesExactlyTheDraggedRectangle) {
    ASSERT_TRUE(app_->start());
    const QImage before = desk_->grab();
    desk_->pointer({"move", "300", "200"});
    desk_->chord({"ctrl", "shift"}, "4");
    ASSERT_TRUE(waitCover()) << "no cover over the screen";
    desk_->pointer({"drag", "300", "200", "700", "500"});
    const auto file = app_->waitForSaved("スクショ ");
    ASSERT_TRUE(file);
    // Headless sway draws its pointer, now at the drag's end, into every frame.
    auto masked = [](QImage img) {
        img = img.convertToFormat(QImage::Format_RGB32);
        QPainter(&img).fillRect(QRect(400 - 24, 300 - 24, 48, 48), Qt::magenta);
        return img;
    };
    expectSame(masked(QImage(*file)), masked(before.copy(300, 200, 400, 300)), "the dragged area");
}

TEST_F(OnSway, EscapeClosesTheCoverAndSavesNothing) {
    ASSERT_TRUE(app_->start());
    // One keyboard for the key and, a moment later, Escape, as a hand on one
    // keyboard types them (a keyboard that comes and goes between the two is
    // no user's, and confuses the toolkit's idea of the focus).
    QProcess hand;
    hand.setProcessEnvironment(session_->environment());
    hand.start("wtype", {"-M", "ctrl", "-M", "shift", "-k", "4", "-m", "shift", "-m", "ctrl", "-s", "1500", "-k", "Escape"});
    ASSERT_TRUE(waitCover()) << "no cover over the screen";
    ASSERT_TRUE(hand.waitForFinished(20000));
    EXPECT_TRUE(waitUntil([&] {
        for (const QRect& r : desk_->views(app_->pid()))
            if (r.size() == QSize(1920, 1080)) return false;
        return true;
    })) << "the cover is still up";
    testsupport::pump(300);
    EXPECT_TRUE(QDir(app_->saveDir()).entryList(QDir::Files).isEmpty());
}

// The mean difference of the RGB channels of two equal-sized pictures.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 255;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

TEST_F(OnSway, ARecordingFromTheKeysShowsTheAnimationAtThirtyFramesWithThePointerAndWithoutOurPanel) {
    // 60 Hz stands for a real screen (headless sway at 30 Hz draws about 26 frames a second).
    ASSERT_TRUE(desk_->sway("output HEADLESS-1 mode 1920x1080@60Hz"));
    struct Restore {
        Desk* desk;
        ~Restore() { desk->sway("output HEADLESS-1 mode 1920x1080@30Hz"); }
    } restore{desk_.get()};
    // A client over the whole output whose square at (300,300) changes at every frame.
    auto window = session_->startWindow("animation", "1920x1080", {"animate", "300", "300", "200", "200"});
    ASSERT_TRUE(window) << "the animated window did not show";
    const QImage still = testsupport::patternImage(QSize(1920, 1080));
    ASSERT_TRUE(waitUntil([&] { return meanDifference(desk_->grab().copy(1000, 800, 200, 200), still.copy(1000, 800, 200, 200)) < 1; }));
    ASSERT_TRUE(app_->start());

    // An area that leaves no room for the panel beside it: the panel lies over it.
    desk_->chord({"ctrl", "shift"}, "6");
    ASSERT_TRUE(waitCover()) << "no cover over the screen";
    const QRect area(60, 40, 1800, 1020);
    desk_->pointer({"drag", QString::number(area.left()), QString::number(area.top()),
                    QString::number(area.right() + 1), QString::number(area.bottom() + 1)});
    QRect panel;
    ASSERT_TRUE(waitUntil([&] {
        for (const QRect& r : desk_->views(app_->pid()))
            if (r.width() < 800 && r.height() < 200 && area.intersects(r)) panel = r.intersected(area);
        return !panel.isNull();
    })) << "no recording panel over the area: " << [&] {
        QString seen;
        for (const QRect& r : desk_->views(app_->pid()))
            seen += QStringLiteral("%1,%2 %3x%4; ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return seen.toStdString();
    }();
    // The dashed frame around the area, where the program put it (not where sway put the panel).
    const QRect frame = area.adjusted(-4, -4, 4, 4);
    EXPECT_TRUE(waitUntil([&] {
        const auto views = desk_->views(app_->pid());
        return std::find(views.begin(), views.end(), frame) != views.end();
    })) << "the recording's frame is not around the area";
    // The pointer, still, where the pattern is plain to compare.
    desk_->pointer({"move", "1200", "300"});
    QElapsedTimer recorded;
    recorded.start();
    ASSERT_TRUE(waitUntil([&] { return recorded.elapsed() >= 5000; }, 8000));  // the recording's length
    desk_->chord({"ctrl", "shift"}, "6");
    // Complete once its location is on the clipboard.
    std::optional<QString> file;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& n : QDir(app_->saveDir()).entryList({"録画 *.mp4"}, QDir::Files))
            if (QUrl::fromPercentEncoding(desk_->run("wl-paste", {"-n", "-t", "text/uri-list"})).contains(n))
                file = app_->saveDir() + "/" + n;
        return file.has_value();
    }, 20000)) << "no movie after the key";

    int frames = 0;
    double last = 0;
    QImage middle;
    ASSERT_TRUE(eachMovieFrame(*file, [&](const QImage& frame, double seconds) {
        if (++frames == 75) middle = frame;
        last = seconds;
    }));
    ASSERT_FALSE(middle.isNull()) << frames << " frames";
    EXPECT_EQ(middle.size(), area.size());
    const double rate = (frames - 1) / last;
    EXPECT_NEAR(rate, 30, 3) << frames << " frames in " << last << " s";
    EXPECT_GT(last, 4.5) << "the movie is shorter than the recording";
    // Our panel is not in the movie: what lies under it is the window's pattern.
    const QRect under = panel.translated(-area.topLeft());
    EXPECT_LT(meanDifference(middle.copy(under), still.copy(panel)), 6) << "our panel shows in the movie";
    // The pointer is drawn: at its tip the picture is not the pattern; beside it, it is.
    const QPoint tip = QPoint(1200, 300) - area.topLeft();
    EXPECT_GT(meanDifference(middle.copy(QRect(tip, QSize(12, 12))), still.copy(QRect(QPoint(1200, 300), QSize(12, 12)))), 20)
        << "no pointer in the movie";
    EXPECT_LT(meanDifference(middle.copy(QRect(tip + QPoint(100, 100), QSize(12, 12))),
                             still.copy(QRect(QPoint(1300, 400), QSize(12, 12)))), 6);
}

// The CPU time a process has used so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    // The fields after the command's name (which may hold spaces), from the state on.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

TEST_F(OnSway, RecordingAStillScreenCostsAlmostNothing) {
    ASSERT_TRUE(app_->start());
    // Started as the tray's menu item starts it, stopped with the key.
    ASSERT_TRUE(app_->call("CaptureMovie"));
    ASSERT_TRUE(waitCover()) << "no cover over the screen";
    desk_->pointer({"drag", "400", "300", "1000", "700"});
    ASSERT_TRUE(waitUntil([&] {
        for (const QRect& r : desk_->views(app_->pid()))
            if (r.width() < 800 && r.height() < 200) return true;
        return false;
    })) << "no recording panel";
    // Past the start (the encoder's set-up, the first frame), over four seconds of a still
    // screen with the panel's clock running.
    QElapsedTimer settle;
    settle.start();
    ASSERT_TRUE(waitUntil([&] { return settle.elapsed() >= 1000; }));
    const double before = cpuSeconds(app_->pid());
    QElapsedTimer window;
    window.start();
    ASSERT_TRUE(waitUntil([&] { return window.elapsed() >= 4000; }, 8000));
    const double used = cpuSeconds(app_->pid()) - before;
    const double cores = used / (window.elapsed() / 1000.0);
    EXPECT_LT(cores, 0.05) << used << " s of CPU in " << window.elapsed() << " ms";
    desk_->chord({"ctrl", "shift"}, "6");
    EXPECT_TRUE(waitUntil([&] {
        return QUrl::fromPercentEncoding(desk_->run("wl-paste", {"-n", "-t", "text/uri-list"})).contains("録画 ");
    }, 20000)) << "the recording did not end";
}

TEST_F(OnSway, ThePermissionReportNamesTheRecordingPath) {
    QTemporaryDir dir;
    const QString report = dir.filePath("perm.txt");
    QProcess perm;
    perm.setProcessEnvironment(app_->environment());
    perm.start(KIRUNE_SHOT_BIN, {"--perm", report});
    ASSERT_TRUE(perm.waitForFinished(20000));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("画面=wlr-screencopy 録画=wlr-screencopy")) << text.toStdString();
}

TEST_F(OnSway, WindowPickingGivesTheWindowsRectangle) {
    QProcess window;
    window.setProcessEnvironment(session_->environment());
    ASSERT_TRUE(desk_->sway("for_window [app_id=\"kirune-test-window\"] \"floating enable, border none, move position 240 160\""));
    window.start(WL_TEST_WINDOW, {"kirune-test-window", "600", "400"});
    ASSERT_TRUE(window.waitForStarted());
    QRect rect;
    ASSERT_TRUE(waitUntil([&] {
        const auto v = desk_->views(window.processId());
        if (v.empty()) return false;
        rect = v.front();
        return rect.topLeft() == QPoint(240, 160) && rect.size() == QSize(600, 400);
    })) << "the test window is at " << rect.x() << "," << rect.y() << " " << rect.width() << "×" << rect.height();
    ASSERT_TRUE(app_->start());
    // The pointer where the click will be first: a software cursor is in every copy of the screen.
    desk_->pointer({"move", "540", "360"});
    // A frame of the window, drawn: the compositor's own picture of it.
    // Drawn and settled: two pictures in a row the same, and not the background.
    QImage shown, last;
    ASSERT_TRUE(waitUntil([&] {
        last = std::exchange(shown, desk_->grab("240,160 600x400"));
        return !shown.isNull() && shown == last && shown.pixel(100, 100) != pattern_.pixel(340, 260);
    }));
    desk_->chord({"ctrl", "shift"}, "8");
    ASSERT_TRUE(waitCover());
    desk_->pointer({"drag", "540", "360", "540", "360"});
    const auto file = app_->waitForSaved("ウィンドウ ");
    ASSERT_TRUE(file) << "no window picture";
    // Headless sway draws its pointer into every frame, in the shape of the
    // surface below it at that moment: that square is left out of the comparison.
    auto masked = [](QImage img) {
        img = img.convertToFormat(QImage::Format_RGB32);
        QPainter(&img).fillRect(QRect(300 - 8, 200 - 8, 48, 48), Qt::magenta);
        return img;
    };
    expectSame(masked(QImage(*file)), masked(shown), "the window's picture");
    if (HasFailure()) QImage(*file).save("/tmp/window-picture.png");
    window.terminate();
    window.waitForFinished();
}

TEST_F(OnSway, TheTrayIconRegistersTheBusCommandsWorkAndASecondStartSaysSoAndExits) {
    ASSERT_TRUE(app_->start());
    EXPECT_TRUE(waitUntil([&] { return !tray_->items().isEmpty(); })) << "no status notifier item";
    const QImage before = desk_->grab();
    ASSERT_TRUE(app_->call("CaptureScreen"));
    const auto file = app_->waitForSaved("スクショ ");
    ASSERT_TRUE(file);
    expectSame(QImage(*file), before, "the bus command's picture");

    QProcess second;
    second.setProcessEnvironment(app_->environment());
    second.start(KIRUNE_SHOT_BIN, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).contains("すでに動いています"));
    EXPECT_TRUE(app_->running());
}

// A compositor that offers no way to the screen (weston: no screencopy) and
// a session bus with no portal backend: the program says what is missing and
// keeps running.
TEST(OnABareDesktop, TheProgramSaysWhatIsMissingAndKeepsRunning) {
    QTemporaryDir dir;
    const QString rt = dir.path() + "/rt";
    QDir().mkpath(rt);
    QFile::setPermissions(rt, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.path() + "/portals");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("SWAYSOCK");
    env.insert("XDG_RUNTIME_DIR", rt);
    env.insert("WAYLAND_DISPLAY", "wl-bare");
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("XDG_CURRENT_DESKTOP", "weston");
    env.insert("XDG_DESKTOP_PORTAL_DIR", dir.path() + "/portals");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + rt + "/bus");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "wayland");

    QProcess weston, bus, app;
    for (QProcess* p : {&weston, &bus, &app}) p->setProcessEnvironment(env);
    weston.start("weston", {"--backend=headless-backend.so", "--use-pixman", "--socket=wl-bare", "--idle-time=0",
                            "--width=1280", "--height=720"});
    if (!weston.waitForStarted() ||
        !waitUntil([&] { return QFileInfo::exists(rt + "/wl-bare") || weston.state() != QProcess::Running; }) ||
        weston.state() != QProcess::Running)
        GTEST_SKIP() << "weston cannot start here: " << weston.readAllStandardError().toStdString();
    bus.start("dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + rt + "/bus"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(rt + "/bus"); }));

    app.start(KIRUNE_SHOT_BIN, {});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray err;
    EXPECT_TRUE(waitUntil([&] {
        err += app.readAllStandardError();
        return err.contains("画面を撮る方法") || app.state() != QProcess::Running;
    }, 30000)) << err.toStdString();
    EXPECT_TRUE(err.contains("Screenshot")) << "the reason names what is missing: " << err.toStdString();
    testsupport::pump(500);
    EXPECT_EQ(app.state(), QProcess::Running) << "exited with " << app.exitCode() << ": " << err.toStdString();
    for (QProcess* p : {&app, &bus, &weston}) {
        p->terminate();
        if (!p->waitForFinished(5000)) p->kill();
        p->waitForFinished();
    }
}

}  // namespace
