// Captures through the real X11 backend on the test display.
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "capture/capturer.h"
#include "output/output.h"
#include "output/save_folder.h"
#include "platform/backends.h"
#include "platform/desktop.h"
#include "platform/geometry.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/connection.h"
#include "support/wait.h"
#include "support/x11_window.h"

namespace {

constexpr uint32_t kRed = 0xcc2020;
const QRect kForeign(200, 200, 400, 300);  // desktop pixels

class CaptureX11 : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }

    // A region in global points covering `desktop` (desktop pixels at scale 1).
    static capture::Region regionFor(const QRect& desktop) {
        const platform::Screen s = platform::screenService().mainScreen();
        return capture::Region(s, platform::toGlobal(QRectF(desktop), platform::screenService().primaryDesktopRect()));
    }

    static std::optional<QImage> capture(const QRect& desktop, bool includeSelf) {
        auto c = capture::Capturer::create(regionFor(desktop));
        c->includeSelf = includeSelf;
        bool prepared = false;
        c->prepare([&](auto e) {
            EXPECT_FALSE(e);
            prepared = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return prepared; }));
        std::optional<QImage> got;
        bool done = false;
        c->shot([&](std::optional<QImage> img) {
            got = img;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return got;
    }

    static QWidget* ownPanel(const QRect& desktop, QColor colour) {
        auto* w = new QWidget(nullptr, Qt::ToolTip | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
        w->setGeometry(desktop);
        w->show();
        return w;
    }

    static int countColour(const QImage& img, QRgb rgb) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
        return n;
    }
};

}  // namespace

TEST_F(CaptureX11, OurOwnWindowOverTheRectangleIsLeftOutUnlessIncludeSelf) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    std::unique_ptr<QWidget> own(ownPanel(QRect(300, 250, 120, 80), QColor(0, 200, 0)));
    // Shown once a capture that includes us sees it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto img = capture(kForeign, true);
        return img && (img->pixel(150, 90) & 0xffffff) == 0x00c800;
    }));

    auto without = capture(kForeign, false);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->size(), kForeign.size());
    EXPECT_EQ(countColour(*without, kRed), kForeign.width() * kForeign.height());

    auto with = capture(kForeign, true);
    ASSERT_TRUE(with);
    EXPECT_EQ(countColour(*with, 0x00c800), 120 * 80);
}

TEST_F(CaptureX11, ThePointerNeverAppearsInAStill) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    platform::x11::Connection c;
    ASSERT_TRUE(c.ok());
    xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), int16_t(kForeign.center().x()),
                        int16_t(kForeign.center().y()), 0);
    xcb_flush(c.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == kForeign.center(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto img = capture(kForeign, false);
        return img && countColour(*img, kRed) == kForeign.width() * kForeign.height();
    }));
}

TEST_F(CaptureX11, ACaptureIsWrittenToTheSaveFolderAndTheClipboard) {
    QTemporaryDir home;
    SaveFolder::setHomeForTesting(home.path());
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    std::optional<QImage> img;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        img = capture(kForeign.adjusted(50, 50, -50, -50), false);
        return img && countColour(*img, kRed) == img->width() * img->height();
    }));
    std::optional<QString> path;
    bool done = false;
    output::output(*img, "スクショ", 1.0, [&](std::optional<QString> p) {
        path = p;
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(home.path() + "/Pictures/きるねショット/スクショ "));
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(platform::clipboard().png(), bytes);
    QImage back = QImage::fromData(bytes);
    EXPECT_EQ(back.size(), QSize(300, 200));
    EXPECT_EQ(back.pixel(10, 10) & 0xffffff, kRed);
    SaveFolder::setHomeForTesting({});
}
