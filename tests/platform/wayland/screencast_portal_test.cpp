// Screen cast sessions through the desktop portal on a private headless GNOME.
#include "platform/wayland/screencast_portal.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QUuid>
#include <set>
#include <thread>

#include "desktop_session.h"
#include "mutter_input.h"
#include "platform/settings_store.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/portal_stream.h"
#include "portal_recording.h"
#include "support/wait.h"

using platform::wayland::ScreenCastSession;

namespace {

const QString kTokenKey = "screencastRestoreToken";

std::shared_ptr<ScreenCastSession> openSession(bool cursor, QString* error) {
    struct Result {
        bool done = false;
        std::shared_ptr<ScreenCastSession> session;
        QString error;
    };
    auto r = std::make_shared<Result>();
    ScreenCastSession::open(cursor, [r](std::shared_ptr<ScreenCastSession> s, QString e) { *r = Result{true, std::move(s), std::move(e)}; });
    // No one answers a dialog here: a session that asks for one never opens.
    EXPECT_TRUE(testsupport::waitUntil([&] { return r->done; }, 60000)) << "no answer: a dialog was shown?";
    *error = r->error;
    return r->session;
}

std::optional<QImage> portalStill() {
    std::optional<QImage> out;
    bool done = false;
    platform::wayland::PortalScreenshot::take([&](std::optional<QImage> p, QString e) {
        EXPECT_TRUE(p) << e.toStdString();
        out = std::move(p);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
    return out;
}

class ScreenCastOnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(ScreenCastSession::available());
        EXPECT_FALSE(ScreenCastSession::consentKept());
        // The consent a person gave once, as the test desktop seeds it.
        platform::settings().setValue(kTokenKey, qEnvironmentVariable("PORTAL_SCREENCAST_RESTORE_TOKEN"));
    }
};

TEST_F(ScreenCastOnGnome, AStillFromTheCastEqualsThePortalsScreenshot) {
    QString error;
    auto session = openSession(false, &error);
    ASSERT_TRUE(session) << error.toStdString();
    EXPECT_EQ(session->size(), QSize(1920, 1080));

    // The clock in GNOME's top bar may turn between two captures: one of the
    // screenshots around the frame shows the same moment.
    const auto before = portalStill();
    // Read on a thread of its own, as a capture off the main thread does.
    std::optional<QImage> frame;
    QString why;
    std::thread reader([&] { frame = session->nextFrame(10000, &why); });
    reader.join();
    const auto after = portalStill();
    ASSERT_TRUE(frame) << why.toStdString();
    ASSERT_TRUE(before && after);
    EXPECT_EQ(frame->size(), QSize(1920, 1080));
    EXPECT_EQ(frame->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(*frame == *before || *frame == *after) << "the cast's frame differs from the desktop's own still";

    // Kept open, the session gives the screen again at once.
    const auto again = session->nextFrame(10000, &why);
    ASSERT_TRUE(again) << why.toStdString();
    EXPECT_TRUE(*again == *frame || *again == *after);
}

TEST_F(ScreenCastOnGnome, TheTokenKeptFromOneSessionOpensTheNextWithoutADialog) {
    QString error;
    auto first = openSession(true, &error);
    ASSERT_TRUE(first) << error.toStdString();
    const QString kept = platform::settings().value(kTokenKey).toString();
    EXPECT_FALSE(QUuid::fromString(kept).isNull()) << kept.toStdString();
    EXPECT_TRUE(ScreenCastSession::consentKept());
    first->close();

    auto second = openSession(true, &error);
    ASSERT_TRUE(second) << error.toStdString();
    QString why;
    EXPECT_TRUE(second->nextFrame(10000, &why)) << why.toStdString();
}

TEST_F(ScreenCastOnGnome, AClosedSessionGivesNoFrameAndSaysWhy) {
    QString error;
    auto session = openSession(false, &error);
    ASSERT_TRUE(session) << error.toStdString();
    QString why;
    ASSERT_TRUE(session->nextFrame(10000, &why)) << why.toStdString();
    session->close();
    why.clear();
    EXPECT_FALSE(session->nextFrame(2000, &why));
    EXPECT_FALSE(why.isEmpty());
    session.reset();  // destroying a closed session closes nothing twice
}

TEST_F(ScreenCastOnGnome, ASessionLastHeldByABackgroundThreadEndsCleanly) {
    QString error;
    auto session = openSession(false, &error);
    ASSERT_TRUE(session) << error.toStdString();
    std::thread reader([s = std::move(session)]() mutable {
        QString why;
        EXPECT_TRUE(s->nextFrame(10000, &why)) << why.toStdString();
        s.reset();  // the last owner, off the main thread
    });
    reader.join();
    testsupport::pump(300);
    auto next = openSession(false, &error);
    ASSERT_TRUE(next) << error.toStdString();
    QString why;
    EXPECT_TRUE(next->nextFrame(10000, &why)) << why.toStdString();
}

// An animated window under the cast: a band across the middle changes every frame.
class RecordingOnGnome : public ScreenCastOnGnome {
protected:
    void SetUp() override {
        ScreenCastOnGnome::SetUp();
        if (IsSkipped()) return;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        window_.setProcessEnvironment(env);
        window_.start(COLOUR_WINDOW, {"--animate"});
        ASSERT_TRUE(testsupport::waitUntil([&] { return window_.readAllStandardOutput().contains("shown"); }, 30000));
        // Painted is not yet on screen: wait until the desktop's own picture shows it,
        // out of the overview GNOME may show it in.
        input_.emplace();  // on the desktop's bus, which the fixture has just set
        ASSERT_TRUE(input_->ok()) << "no input through Mutter";
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto still = portalStill();
            if (still && still->pixel(100, 100) == qRgb(255, 0, 0) && still->pixel(1800, 1000) == qRgb(255, 255, 255)) return true;
            input_->key(0xff1b);  // Escape
            return false;
        }, 30000)) << "the colour window never showed";
    }
    void TearDown() override {
        window_.kill();
        window_.waitForFinished(5000);
    }
    QProcess window_;
    std::optional<testsupport::MutterInput> input_;
};

TEST_F(RecordingOnGnome, TheCastGivesThePartAtItsSizeFollowingTheScreenAtMostThirtyTimesASecond) {
    auto source = platform::wayland::portalStreams();
    // The left half, the band across its middle, delivered at half its size.
    const auto rec = testsupport::recordThroughPortal(*source, QRect(0, 270, 960, 540), QSize(480, 270), 40, 30000);
    ASSERT_FALSE(rec.startError) << rec.startError->message.toStdString();
    EXPECT_FALSE(rec.stopError) << rec.stopError->message.toStdString();
    ASSERT_GE(rec.samples.size(), 40u) << "the cast gave " << rec.samples.size() << " frames";
    std::set<int> shades;
    for (size_t i = 0; i < rec.samples.size(); ++i) {
        const QImage& img = rec.samples[i].image;
        ASSERT_EQ(img.size(), QSize(480, 270)) << i;
        // The red quadrant above the band, the blue one below it, the band between.
        EXPECT_EQ(img.pixel(100, 40), qRgb(255, 0, 0)) << i;
        EXPECT_EQ(img.pixel(100, 230), qRgb(0, 0, 255)) << i;
        shades.insert(qRed(img.pixel(240, 135)));
        if (i) EXPECT_GE(rec.samples[i].timeNs - rec.samples[i - 1].timeNs, 33'000'000) << i;
    }
    EXPECT_GT(shades.size(), rec.samples.size() / 2) << "frames repeat instead of following the screen";
    // Loosely: headless GNOME gives about 19 frames a second on 2 cores.
    const double fps = (rec.samples.size() - 1) / rec.seconds;
    std::printf("%zu frames in %.2f s: %.1f a second, %d idle samples\n", rec.samples.size(), rec.seconds, fps, rec.idle);
    EXPECT_GT(fps, 8) << fps;
    EXPECT_LE(fps, 31) << fps;
}

}  // namespace
