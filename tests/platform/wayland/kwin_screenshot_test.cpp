// KWin's own screenshot interface on a private headless KDE Plasma, over a
// window of four pure colours.
#include "platform/wayland/kwin_screenshot.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "desktop_session.h"
#include "support/wait.h"

using platform::wayland::KWinScreenshot;

namespace {

// done tells an answer with an error from no answer at all.
struct Shot {
    bool done = false;
    std::optional<QImage> picture;
    QString error;
};

// Turns the callback into a plain return value by waiting up to 30 seconds. Without an answer the
// test is marked failed and the result has neither picture nor error.
Shot take(const QString& output) {
    Shot shot;
    KWinScreenshot::take(output, [&](std::optional<QImage> p, QString e) { shot = Shot{true, std::move(p), std::move(e)}; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return shot.done; }, 30000));
    return shot;
}

// Looks at one point in each quarter of a 1920x1080 picture: red, green, blue and white. Swapped
// red and blue channels would fail at the first point, as 0xffff0000 would read 0xff0000ff.
bool showsQuadrants(const QImage& p) {
    return p.pixel(100, 100) == 0xffff0000u && p.pixel(1800, 100) == 0xff00ff00u && p.pixel(100, 1000) == 0xff0000ffu &&
           p.pixel(1800, 1000) == 0xffffffffu;
}

class KWinScreenshotOnKde : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("kde"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(KWinScreenshot::available());
        window_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Taken after startDesktop, so the window inherits the variables of the private session
        // and opens there.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        window_.setProcessEnvironment(env);
        window_.start(COLOUR_WINDOW, {});
        ASSERT_TRUE(testsupport::waitUntil([&] { return window_.readAllStandardOutput().contains("shown"); }, 30000));
        // Painted is not yet on screen: wait until a capture shows it.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const Shot s = take({});
            return s.picture && showsQuadrants(*s.picture);
        }, 30000)) << "the colour window never showed";
    }
    void TearDown() override {
        window_.kill();
        // Waits for the process to end, so that its window does not linger into the next test.
        window_.waitForFinished(5000);
    }
    QProcess window_;
};

TEST_F(KWinScreenshotOnKde, TheWorkspaceComesWithItsColoursTheRightWayRound) {
    const Shot shot = take({});
    ASSERT_TRUE(shot.picture) << shot.error.toStdString();
    EXPECT_EQ(shot.picture->size(), QSize(1920, 1080));
    EXPECT_EQ(shot.picture->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(showsQuadrants(*shot.picture));
}

TEST_F(KWinScreenshotOnKde, AnOutputByNameEqualsTheWorkspaceAndAnUnknownNameIsAnError) {
    const Shot all = take({});
    const Shot one = take("Virtual-0");  // the one output of KWin's virtual backend
    ASSERT_TRUE(all.picture && one.picture) << all.error.toStdString() << one.error.toStdString();
    // Compares the pixels, which works because the window shows a still picture.
    EXPECT_TRUE(*one.picture == *all.picture);

    // A wrong name has to give an error, not a picture of the whole workspace.
    const Shot none = take("HDMI-9");
    EXPECT_FALSE(none.picture);
    EXPECT_FALSE(none.error.isEmpty());
}

}  // namespace
