// The real program on a private headless GNOME: its keys written into
// GNOME's own custom shortcuts, the command such a key runs giving the
// portal's own picture of the screen, our preview left out of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "app/e2e/notifier_host.h"
#include "app/wayland/wayland_app.h"
#include "platform/wayland/desktop_session.h"
#include "platform/wayland/mutter_input.h"
#include "platform/wayland/portal_screenshot.h"
#include "record/movie_reader.h"
#include "support/wait.h"

namespace {

using testsupport::waitUntil;

std::optional<QImage> portalPicture() {
    auto result = std::make_shared<std::optional<std::optional<QImage>>>();
    platform::wayland::PortalScreenshot::take([result](std::optional<QImage> img, QString) { *result = img; });
    if (!waitUntil([&] { return result->has_value(); }, 60000)) return std::nullopt;
    return **result;
}

// GNOME's custom shortcuts in the key-file settings backend: binding → command.
std::map<QString, QString> customShortcuts(const QString& keyfile) {
    std::map<QString, QString> out;
    QFile f(keyfile);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QString binding, command;
    auto flush = [&] {
        if (!binding.isEmpty()) out[binding] = command;
        binding.clear();
        command.clear();
    };
    // Values are GVariant text: a quoted string.
    auto unquote = [](QString v) {
        v = v.trimmed();
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"')) v = v.mid(1, v.size() - 2);
        return v.replace("\\'", "'");
    };
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            flush();
            continue;
        }
        if (line.startsWith("binding=")) binding = unquote(line.mid(8));
        if (line.startsWith("command=")) command = unquote(line.mid(8));
    }
    flush();
    return out;
}

// The program on GNOME with a tray host, its keys in GNOME's shortcuts.
class OnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        // A tray host on the session's bus, as GNOME's AppIndicator extension offers.
        ASSERT_TRUE(tray.publish());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("GSETTINGS_BACKEND", "keyfile");
    }
    // Starts `app` and reads its keys once GNOME holds all of them.
    void start(wl::App& app) {
        ASSERT_TRUE(app.start());
        keyfile = app.home() + "/config/glib-2.0/settings/keyfile";
        ASSERT_TRUE(waitUntil([&] {
            keys = customShortcuts(keyfile);
            return keys.size() >= 7;
        })) << "GNOME's shortcuts hold " << keys.size() << " of ours";
    }
    e2e::NotifierHost tray;
    QProcessEnvironment env;
    QString keyfile;
    std::map<QString, QString> keys;
};

TEST_F(OnGnome, TheKeysGoIntoGnomesShortcutsAndTheirCommandSavesThePortalsPicture) {
    wl::App app(env, {{"desktopShortcutsConsent", true}});
    ASSERT_NO_FATAL_FAILURE(start(app));
    ASSERT_TRUE(keys.count("<Ctrl><Shift>3")) << "no full-screen key";
    const QString command = keys["<Ctrl><Shift>3"];

    const auto before = portalPicture();
    ASSERT_TRUE(before) << "the portal gave no picture";
    // What GNOME runs on the key.
    QProcess key;
    key.setProcessEnvironment(env);
    key.start("sh", {"-c", command});
    ASSERT_TRUE(key.waitForFinished(20000));
    EXPECT_EQ(key.exitCode(), 0) << command.toStdString();
    const auto file = app.waitForSaved("スクショ ");
    ASSERT_TRUE(file) << "no picture after the key's command";
    QString why;
    EXPECT_TRUE(wl::samePixels(QImage(*file), *before, &why)) << why.toStdString();

    // With the preview up, a second picture by the bus command: the preview is
    // not in it. (Below the top bar, whose clock may have turned meanwhile.)
    testsupport::pump(500);
    ASSERT_TRUE(app.call("CaptureScreen"));
    const auto second = app.waitForSaved("スクショ ", 2);
    ASSERT_TRUE(second);
    const int bar = 40;
    const QImage got(*second);
    EXPECT_TRUE(wl::samePixels(got.copy(0, bar, got.width(), got.height() - bar),
                               before->copy(0, bar, before->width(), before->height() - bar), &why))
        << why.toStdString();
    EXPECT_TRUE(QDir(env.value("HOME")).entryList({"Screenshot*"}, QDir::Files).isEmpty())
        << "the portal's files are left behind";
}

// A recording through the ScreenCast portal: started by the command line,
// stopped by the record key's own command, as GNOME runs it.
TEST_F(OnGnome, ARecordingThroughTheScreenCastHasTheAreasSizeAndLastsUntilTheStop) {
    // The consent a person gave once, as the test desktop seeds it.
    wl::App app(env, {{"desktopShortcutsConsent", true},
                      {"screencastRestoreToken", env.value("PORTAL_SCREENCAST_RESTORE_TOKEN")}});
    ASSERT_NO_FATAL_FAILURE(start(app));

    // Something that moves, out of the overview GNOME may show.
    QProcess window;
    QProcessEnvironment wenv = env;
    wenv.insert("QT_QPA_PLATFORM", "wayland");
    window.setProcessEnvironment(wenv);
    window.start(COLOUR_WINDOW, {"--animate"});
    ASSERT_TRUE(waitUntil([&] { return window.readAllStandardOutput().contains("shown"); }, 30000));
    testsupport::MutterInput hand;
    ASSERT_TRUE(waitUntil([&] {
        const auto still = portalPicture();
        if (still && still->pixel(100, 100) == qRgb(255, 0, 0)) return true;
        hand.key(0xff1b);
        return false;
    }, 30000)) << "the window never showed";

    const QString movie = app.saveDir() + "/cast.mp4";
    QElapsedTimer recorded;  // the movie lies within this time
    recorded.start();
    QProcess first;
    first.setProcessEnvironment(app.environment());
    first.start(KIRUNE_SHOT_BIN, {"record", "--region", "0,270,960,540", "-o", movie, "--no-preview", "--no-clipboard"});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Frames flow once the movie being written grows.
    ASSERT_TRUE(waitUntil([&] {
        for (const QFileInfo& f : QDir(app.saveDir()).entryInfoList(QDir::Files | QDir::Hidden))
            if (f.size() > 20000) return true;
        return false;
    }, 60000)) << "the recording never began";
    testsupport::pump(3000);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first call waits for the movie";
    // The command as GNOME holds it now (the program writes its keys again as it settles).
    keys = customShortcuts(keyfile);
    QProcess key;
    key.setProcessEnvironment(env);
    key.start("sh", {"-c", keys["<Ctrl><Shift>6"]});
    ASSERT_TRUE(key.waitForFinished(20000));
    EXPECT_EQ(key.exitCode(), 0);
    ASSERT_TRUE(first.waitForFinished(60000)) << "the recording did not end: " << first.readAllStandardError().toStdString()
                                              << " / key: " << key.readAllStandardError().toStdString();
    const double elapsed = recorded.elapsed() / 1000.0;
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()).trimmed(), movie);
    window.kill();
    window.waitForFinished(5000);

    const record::DecodedMovie m = record::readMovie(movie);
    ASSERT_TRUE(m.opened) << "the movie does not decode";
    EXPECT_EQ(m.codec, "h264");
    EXPECT_EQ(m.size, QSize(960, 540));
    // It lasts until the stop (within the time the stop takes to arrive).
    EXPECT_GE(m.duration, 3.0) << m.duration;
    EXPECT_LE(m.duration, elapsed + 1.0) << m.duration << " of " << elapsed;
    // Loosely: headless GNOME gives about 19 frames a second on 2 cores, at most 30 are asked for.
    const double fps = m.frames.size() / m.duration;
    std::printf("%zu frames over %.2f s (%.1f a second), %.2f s between start and stop\n", m.frames.size(), m.duration, fps,
                elapsed);
    EXPECT_GE(fps, 8) << fps;
    EXPECT_LE(fps, 31) << fps;
    ASSERT_FALSE(m.frames.empty());
    // The area: red above the moving band, blue below it.
    EXPECT_LT(std::abs(qRed(m.frames.back().pixel(100, 100)) - 255) + qGreen(m.frames.back().pixel(100, 100)), 40);
    EXPECT_GT(qBlue(m.frames.back().pixel(100, 450)), 200);
}

}  // namespace
