// Captures through the real X11 backend on the test display.
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include "capture/capturer.h"
#include "output/output.h"
#include "output/save_folder.h"
#include "platform/backends.h"
#include "platform/desktop.h"
#include "platform/geometry.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/connection.h"
#include "platform/x11/screens_qt.h"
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

TEST_F(CaptureX11, GrabsInFlightFinishWhenTheServiceIsReplaced) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    std::unique_ptr<QWidget> own(ownPanel(QRect(300, 250, 120, 80), QColor(0, 200, 0)));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto img = capture(kForeign, true);
        return img && (img->pixel(150, 90) & 0xffffff) == 0x00c800;
    }));
    // Leaving ourselves out takes the slower path through the windows' own
    // pixmaps: the jobs are still running when the service goes away.
    const platform::Screen screen = platform::screenService().mainScreen();
    const auto filter =
        platform::ContentFilter::display({screen.number.value_or(0), screen.frame}, {qint64(QCoreApplication::applicationPid())});
    platform::StreamConfiguration config;
    config.sourceRect = QRectF(kForeign);
    config.width = kForeign.width();
    config.height = kForeign.height();
    config.showsCursor = false;
    auto next = std::make_shared<platform::x11::X11CaptureService>(std::make_shared<platform::x11::QtScreenService>());
    constexpr int kGrabs = 12;
    int answered = 0, red = 0;
    for (int i = 0; i < kGrabs; ++i)
        platform::captureService().screenshot(filter, config, [&](std::optional<QImage> img, auto) {
            ++answered;
            red += img && countColour(*img, kRed) == kForeign.width() * kForeign.height();
        });
    platform::setCaptureService(std::move(next));  // the service that took the requests is gone
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered == kGrabs; }));
    EXPECT_EQ(red, kGrabs);
}

// A cursor of one solid colour, big enough to count, hot spot at its top-left.
class SolidCursor {
public:
    SolidCursor(platform::x11::Connection& c, int side, uint16_t r, uint16_t g, uint16_t b) : c_(c) {
        const xcb_pixmap_t bits = xcb_generate_id(c.get());
        xcb_create_pixmap(c.get(), 1, bits, c.root(), uint16_t(side), uint16_t(side));
        const xcb_gcontext_t gc = xcb_generate_id(c.get());
        const uint32_t one = 1;
        xcb_create_gc(c.get(), gc, bits, XCB_GC_FOREGROUND, &one);
        const xcb_rectangle_t all{0, 0, uint16_t(side), uint16_t(side)};
        xcb_poly_fill_rectangle(c.get(), bits, gc, 1, &all);
        cursor_ = xcb_generate_id(c.get());
        xcb_create_cursor(c.get(), cursor_, bits, bits, r, g, b, 0, 0, 0, 0, 0);
        xcb_free_gc(c.get(), gc);
        xcb_free_pixmap(c.get(), bits);
        xcb_flush(c.get());
    }
    ~SolidCursor() {
        xcb_free_cursor(c_.get(), cursor_);
        xcb_flush(c_.get());
    }
    void showOver(xcb_window_t w) {
        xcb_change_window_attributes(c_.get(), w, XCB_CW_CURSOR, &cursor_);
        xcb_flush(c_.get());
    }

private:
    platform::x11::Connection& c_;
    xcb_cursor_t cursor_ = 0;
};

TEST_F(CaptureX11, AStillShowsThePointerOnlyWhenAskedAndTheCapturersNever) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    platform::x11::Connection c;
    ASSERT_TRUE(c.ok());
    constexpr int kSide = 48;
    SolidCursor green(c, kSide, 0, 0xffff, 0);
    green.showOver(foreign.id());
    const QPoint at = kForeign.center();
    xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == at; }));

    const platform::Screen screen = platform::screenService().mainScreen();
    const auto filter = platform::ContentFilter::display({screen.number.value_or(0), screen.frame}, {});
    const auto still = [&](bool cursor) {
        platform::StreamConfiguration config;
        config.sourceRect = QRectF(kForeign);
        config.showsCursor = cursor;
        std::optional<QImage> got;
        bool done = false;
        platform::captureService().screenshot(filter, config, [&](std::optional<QImage> img, auto) {
            got = img;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return got;
    };
    // The server shows the window's cursor once the pointer is over it.
    std::optional<QImage> shown;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        shown = still(true);
        return shown && countColour(*shown, 0x00ff00) == kSide * kSide;
    })) << (shown ? countColour(*shown, 0x00ff00) : -1) << " green pixels";
    EXPECT_EQ(shown->pixel(at - kForeign.topLeft()) & 0xffffff, 0x00ff00u);

    auto hidden = still(false);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(countColour(*hidden, kRed), kForeign.width() * kForeign.height());
    auto captured = capture(kForeign, false);
    ASSERT_TRUE(captured);
    EXPECT_EQ(countColour(*captured, 0x00ff00), 0);
    EXPECT_EQ(countColour(*captured, kRed), kForeign.width() * kForeign.height());
}

TEST_F(CaptureX11, ExceptedWindowsOfAnExcludedApplicationStayAndOtherSizesAreScaled) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    std::unique_ptr<QWidget> own(ownPanel(QRect(300, 250, 120, 80), QColor(0, 200, 0)));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto img = capture(kForeign, true);
        return img && (img->pixel(150, 90) & 0xffffff) == 0x00c800;
    }));
    const platform::Screen screen = platform::screenService().mainScreen();
    const qint64 self = QCoreApplication::applicationPid();
    const auto still = [&](const platform::ContentFilter& filter, QSize size) {
        platform::StreamConfiguration config;
        config.sourceRect = QRectF(kForeign);
        config.width = size.width();
        config.height = size.height();
        config.showsCursor = false;
        std::optional<QImage> got;
        bool done = false;
        platform::captureService().screenshot(filter, config, [&](std::optional<QImage> img, auto) {
            got = img;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return got;
    };
    const platform::CaptureDisplay display{screen.number.value_or(0), screen.frame};
    auto excepted = still(platform::ContentFilter::display(display, {self}, {uint32_t(own->windowHandle()->winId())}), kForeign.size());
    ASSERT_TRUE(excepted);
    EXPECT_EQ(countColour(*excepted, 0x00c800), 120 * 80);
    auto left = still(platform::ContentFilter::display(display, {self}, {}), kForeign.size());
    ASSERT_TRUE(left);
    EXPECT_EQ(countColour(*left, 0x00c800), 0);

    // Half the size: the whole source, scaled; the panel's block at half its place.
    auto half = still(platform::ContentFilter::display(display, {}, {}), kForeign.size() / 2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), kForeign.size() / 2);
    EXPECT_EQ(half->pixel(75, 45) & 0xffffff, 0x00c800u);
    EXPECT_EQ(half->pixel(10, 10) & 0xffffff, kRed);
    EXPECT_NEAR(countColour(*half, 0x00c800), 60 * 40, 60 + 40);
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
