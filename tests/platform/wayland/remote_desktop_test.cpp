// Posted scrolling through the RemoteDesktop portal on a private headless KDE
// Plasma, into a full-screen Qt window under the pointer: KDE's portal turns
// a value into whole clicks and the other way round, and the wheel must come
// out towards the end of a page for a negative amount.
#include "platform/wayland/remote_desktop_wheel.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "desktop_session.h"
#include "platform/fake/fake_services.h"
#include "support/wait.h"

using platform::wayland::AxisPath;
using platform::wayland::RemoteDesktopWheel;
using testsupport::waitUntil;

namespace {

class RemoteDesktopOnKde : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("kde"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(RemoteDesktopWheel::available());
        window_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        window_.setProcessEnvironment(env);
        QObject::connect(&window_, &QProcess::readyReadStandardOutput, [this] { read(); });
        window_.start(COLOUR_WINDOW, {});
        ASSERT_TRUE(waitUntil([&] { return shown_; }, 30000));
    }
    void TearDown() override {
        window_.kill();
        window_.waitForFinished(5000);
    }
    void read() {
        while (window_.canReadLine()) {
            const QList<QByteArray> w = window_.readLine().trimmed().split(' ');
            if (w.value(0) == "shown") shown_ = true;
            if (w.value(0) == "wheel" && w.size() == 5) angle_ += w[2].toInt(), pixels_ += w[4].toInt();
        }
    }
    // Opens the portal's session; KDE asks no dialog of a host application.
    bool open(RemoteDesktopWheel& wheel) {
        std::optional<bool> answer;
        wheel.prepare([&](bool ok) { answer = ok; });
        return waitUntil([&] { return answer.has_value(); }, 30000) && *answer && wheel.trusted(false);
    }

    QProcess window_;
    bool shown_ = false;
    int angle_ = 0, pixels_ = 0;  // summed vertical deltas the window took
    std::shared_ptr<platform::fake::FakeScreens> screens_ = std::make_shared<platform::fake::FakeScreens>();
};

}  // namespace

TEST_F(RemoteDesktopOnKde, AmountsBecomeWholeClicksTowardsTheEndAsAsked) {
    RemoteDesktopWheel wheel(screens_, AxisPath::kdePortal);
    ASSERT_TRUE(open(wheel));
    EXPECT_FALSE(wheel.exactPixels());
    wheel.setPixelsPerClick(50);
    wheel.post(0, -30, {}, true);  // not a click yet
    wheel.post(0, -70, {}, true);  // two clicks down, towards the end
    ASSERT_TRUE(waitUntil([&] { return angle_ != 0; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return angle_ == -240; }, 5000)) << angle_;
    EXPECT_EQ(pixels_, 0);
    EXPECT_EQ(wheel.clicksPosted().vertical, -2);
    wheel.post(0, 50, {}, true);  // one click back up
    ASSERT_TRUE(waitUntil([&] { return angle_ == -120; }, 10000)) << angle_;
    // A second preparation reuses the open session.
    std::optional<bool> again;
    wheel.prepare([&](bool ok) { again = ok; });
    EXPECT_EQ(again, true);
}
