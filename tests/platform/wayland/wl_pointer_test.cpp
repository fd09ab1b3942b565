// The tests' pointer hand (support/wayland/wl_pointer): what it posts reaches a Qt Wayland
// window as a mouse's input would. (Headless sway draws its cursor into every frame, with or
// without the cursor asked for, so a capture's cursor cannot be told apart there.)
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "support/wait.h"
#include "support/sway_test.h"

namespace {

class WlPointerTest : public testsupport::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped()) return;
        // One tiled window over the whole output: its coordinates are the layout's.
        window_ = session_->startWindow("pointer target");
        ASSERT_TRUE(window_) << "the test window did not show";
    }
    void TearDown() override {
        if (window_) {
            window_->kill();
            window_->waitForFinished(5000);
        }
    }
    // Waits until the window has reported a line matching `pattern`; the lines up to it are used up.
    bool seen(const QString& pattern) {
        const QRegularExpression re(QStringLiteral("^(%1)$").arg(pattern), QRegularExpression::MultilineOption);
        return testsupport::waitUntil([&] {
            output_ += QString::fromUtf8(window_->readAllStandardOutput());
            const auto m = re.match(output_);
            if (!m.hasMatch()) return false;
            output_ = output_.mid(m.capturedEnd());
            return true;
        });
    }

    std::unique_ptr<QProcess> window_;
    QString output_;
};

TEST_F(WlPointerTest, MovesPressesDragsAndScrollsReachTheWindow) {
    ASSERT_TRUE(session_->pointer({"move", "300", "200"}));
    EXPECT_TRUE(seen("move 300 200"));

    ASSERT_TRUE(session_->pointer({"down"}));
    EXPECT_TRUE(seen("press 300 200"));
    ASSERT_TRUE(session_->pointer({"up"}));
    EXPECT_TRUE(seen("release 300 200"));

    ASSERT_TRUE(session_->pointer({"drag", "100", "100", "500", "400"}));
    EXPECT_TRUE(seen("press 100 100"));
    EXPECT_TRUE(seen("move 300 250"));  // a step on the way, not a jump
    EXPECT_TRUE(seen("release 500 400"));

    ASSERT_TRUE(session_->pointer({"wheel", "0", "10", "finger"}));
    EXPECT_TRUE(seen("wheel 0 -\\d+"));  // towards the user: negative in Qt's angle deltas
    ASSERT_TRUE(session_->pointer({"wheel", "0", "-2", "wheel"}));
    EXPECT_TRUE(seen("wheel 0 240"));  // two notches of 120
}

TEST_F(WlPointerTest, BadCommandsAndAMissingDesktopFail) {
    EXPECT_NE(session_->run(QStringLiteral(KIRUNE_WL_POINTER), {"move", "10"}), 0);
    EXPECT_NE(session_->run(QStringLiteral(KIRUNE_WL_POINTER), {"wheel", "0", "1", "sideways"}), 0);
    QProcess p;
    QProcessEnvironment env = session_->environment();
    env.insert("WAYLAND_DISPLAY", "no-such-display");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KIRUNE_WL_POINTER), {"move", "1", "1"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
}

}  // namespace
