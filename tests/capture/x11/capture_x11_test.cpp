// Captures through the real X11 backend on the test display.
#include <gtest/gtest.h>
#include <xcb/composite.h>
#include <xcb/xtest.h>

#include <QCursor>
#include <QProcess>
#include <QTextStream>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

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

// Takes real screenshots through the installed desktop backends and judges them by counting pixels
// of exact colours. Windows of one plain colour play the other programs, and Qt widgets made by
// this process play our own panels. Since the server maps and paints in its own time, a test first
// waits until a capture that includes our panel shows it, and then checks that a capture without
// us shows what lies beneath. Some tests go through Capturer, others ask the capture service
// directly to choose the filter, the size or the pointer themselves.
constexpr uint32_t kRed = 0xcc2020;
const QRect kForeign(200, 200, 400, 300);  // desktop pixels

class CaptureX11 : public ::testing::Test {
protected:
    // Run before each test, which also puts the usual capture service back after the test that
    // replaces it.
    void SetUp() override {
        QString why;
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
    }

    // A region in global points covering `desktop` (desktop pixels at scale 1).
    static capture::Region regionFor(const QRect& desktop) {
        // Desktop pixels count downwards from the top and global points upwards, so the rectangle
        // is converted before it becomes a region.
        const platform::Screen s = platform::screenService().mainScreen();
        return capture::Region(s, platform::toGlobal(QRectF(desktop), platform::screenService().primaryDesktopRect()));
    }

    // The whole path of one still: set the options, prepare, wait, shoot, wait. Both answers
    // arrive through callbacks that write to locals here, hence the waits, and the capturer is
    // held until the second one. None comes back if the shot gave no image.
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

    // A panel of our own. It bypasses the window manager, so it gets no frame and lies exactly
    // where asked, which the pixel counts rely on. The caller owns the widget. It may not be on
    // the screen yet when this returns.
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

    // Compares the three colour bytes and ignores the top one, as the images may or may not carry
    // an alpha. The match is exact, so a blended pixel does not count.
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
    // Within the captured area the panel begins at (100, 50) and is 120 x 80, so pixel (150, 90)
    // used below lies inside it.
    std::unique_ptr<QWidget> own(ownPanel(QRect(300, 250, 120, 80), QColor(0, 200, 0)));
    // Shown once a capture that includes us sees it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Without this wait the capture that leaves us out could pass merely because the panel had
        // not been drawn yet.
        auto img = capture(kForeign, true);
        return img && (img->pixel(150, 90) & 0xffffff) == 0x00c800;
    }));

    auto without = capture(kForeign, false);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->size(), kForeign.size());
    // All 120,000 pixels are red, those under the panel too: leaving it out has to restore what it
    // covers, not leave a hole.
    EXPECT_EQ(countColour(*without, kRed), kForeign.width() * kForeign.height());

    auto with = capture(kForeign, true);
    ASSERT_TRUE(with);
    EXPECT_EQ(countColour(*with, 0x00c800), 120 * 80);
}

// Whether the server keeps `w`'s pixels in a pixmap of its own, asked as
// any other client would.
bool redirected(xcb_window_t w) {
    // A connection of its own, so the answer comes from what the server has done and not from the
    // state of the backend.
    platform::x11::Connection c;
    const xcb_pixmap_t pm = xcb_generate_id(c.get());
    // The Composite extension refuses to name the pixmap of a window that is not redirected. It
    // refuses for an unmapped window too, so callers first wait until theirs is viewable. Checking
    // the request also waits for the server's verdict.
    platform::x11::Reply<xcb_generic_error_t> err(xcb_request_check(c.get(), xcb_composite_name_window_pixmap_checked(c.get(), w, pm)));
    // Naming the pixmap created a reference in the server, which is given back.
    if (!err) xcb_free_pixmap(c.get(), pm);
    xcb_flush(c.get());
    return !err;
}

// Redirection makes the server draw every window twice: the idle
// application must not cost the desktop that, yet a capture taken the
// moment our panel appears leaves it out exactly.
TEST_F(CaptureX11, WindowsAreRedirectedOnlyWhileOneOfOursIsOnScreen) {
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    // A panel from an earlier test may have left redirection on, so the test waits for it to end
    // before it starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !redirected(foreign.id()); }, 15000));
    auto plain = capture(kForeign, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(countColour(*plain, kRed), kForeign.width() * kForeign.height());
    EXPECT_FALSE(redirected(foreign.id())) << "a capture with none of our windows about redirects";

    std::unique_ptr<QWidget> own(ownPanel(QRect(300, 250, 120, 80), QColor(0, 200, 0)));
    // Asked at once, with no wait: showing the widget must have put the redirection in place in
    // the server before it returns.
    EXPECT_TRUE(redirected(foreign.id())) << "not redirected before our window maps";
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto img = capture(kForeign, true);
        // Waits for all 9,600 pixels of the panel, so it is fully painted before the exact
        // comparison.
        return img && countColour(*img, 0x00c800) == 120 * 80;
    }));
    auto without = capture(kForeign, false);
    ASSERT_TRUE(without);
    EXPECT_EQ(countColour(*without, kRed), kForeign.width() * kForeign.height());

    own->hide();
    // Ending redirection may take a while, so this side is waited for, while starting it is not.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !redirected(foreign.id()); }, 15000));
    own->show();
    EXPECT_TRUE(redirected(foreign.id())) << "shown again";
    // Destroying a visible widget is a different path from hiding it and has to end the
    // redirection as well.
    own.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !redirected(foreign.id()); }, 15000)) << "destroyed";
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
    // Names our own process as excluded, with no windows excepted.
    const auto filter =
        platform::ContentFilter::display({screen.number.value_or(0), screen.frame}, {qint64(QCoreApplication::applicationPid())});
    platform::StreamConfiguration config;
    // The source is given in the display's own pixels, counted from the top, unlike the regions
    // made by regionFor.
    config.sourceRect = QRectF(kForeign);
    config.width = kForeign.width();
    config.height = kForeign.height();
    config.showsCursor = false;
    // Built ahead of the requests, so that nothing but the swap stands between the last request
    // and the end of the old service.
    auto next = std::make_shared<platform::x11::X11CaptureService>(std::make_shared<platform::x11::QtScreenService>());
    constexpr int kGrabs = 12;
    int answered = 0, red = 0;
    for (int i = 0; i < kGrabs; ++i)
        platform::captureService().screenshot(filter, config, [&](std::optional<QImage> img, auto) {
            ++answered;
            // Only a complete picture counts: an answer without an image, or with the panel still
            // in it, raises `answered` but not `red`.
            red += img && countColour(*img, kRed) == kForeign.width() * kForeign.height();
        });
    platform::setCaptureService(std::move(next));  // the service that took the requests is gone
    // Each callback refers to the counters in this function, so all twelve have to arrive before
    // it ends.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered == kGrabs; }));
    // Replacing the service must neither drop the work nor answer it early with nothing.
    EXPECT_EQ(red, kGrabs);
}

// A cursor of one solid colour, big enough to count, hot spot at its top-left.
class SolidCursor {
public:
    SolidCursor(platform::x11::Connection& c, int side, uint16_t r, uint16_t g, uint16_t b) : c_(c) {
        // A cursor's shape is a bitmap of depth 1. The same bitmap serves as source and as mask,
        // so every pixel is opaque and in the foreground colour.
        const xcb_pixmap_t bits = xcb_generate_id(c.get());
        xcb_create_pixmap(c.get(), 1, bits, c.root(), uint16_t(side), uint16_t(side));
        const xcb_gcontext_t gc = xcb_generate_id(c.get());
        const uint32_t one = 1;
        xcb_create_gc(c.get(), gc, bits, XCB_GC_FOREGROUND, &one);
        const xcb_rectangle_t all{0, 0, uint16_t(side), uint16_t(side)};
        // The contents of a new pixmap are undefined, so each bit is set to one before the cursor
        // is made from it.
        xcb_poly_fill_rectangle(c.get(), bits, gc, 1, &all);
        cursor_ = xcb_generate_id(c.get());
        xcb_create_cursor(c.get(), cursor_, bits, bits, r, g, b, 0, 0, 0, 0, 0);
        xcb_free_gc(c.get(), gc);
        // The cursor no longer needs the bitmap, which can go as soon as the request is made.
        xcb_free_pixmap(c.get(), bits);
        xcb_flush(c.get());
    }
    ~SolidCursor() {
        xcb_free_cursor(c_.get(), cursor_);
        xcb_flush(c_.get());
    }
    void showOver(xcb_window_t w) {
        // The server lets any client set a window's cursor, so this works on a window made over
        // another connection.
        xcb_change_window_attributes(c_.get(), w, XCB_CW_CURSOR, &cursor_);
        xcb_flush(c_.get());
    }

private:
    // Borrowed: the connection has to outlive the cursor, whose destructor still sends through it.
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
    // This is (399, 349). With the hot spot at its top left, the 48-pixel cursor reaches to (446,
    // 396), so it lies wholly within the red window and none of it is cut off.
    const QPoint at = kForeign.center();
    // XTest moves the real pointer, and the wait below makes sure it has arrived.
    xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QCursor::pos() == at; }));

    const platform::Screen screen = platform::screenService().mainScreen();
    const auto filter = platform::ContentFilter::display({screen.number.value_or(0), screen.frame}, {});
    const auto still = [&](bool cursor) {
        // Width and height are left unset; the counts below expect the picture at the size of the
        // source.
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
    // The last picture is kept outside the lambda, so that a failure can report how much green it
    // held, or -1 for no picture.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        shown = still(true);
        return shown && countColour(*shown, 0x00ff00) == kSide * kSide;
    })) << (shown ? countColour(*shown, 0x00ff00) : -1) << " green pixels";
    // The count alone would miss a cursor drawn in the wrong place. This is the hot spot's pixel,
    // which a cursor placed too far right or too low would leave red.
    EXPECT_EQ(shown->pixel(at - kForeign.topLeft()) & 0xffffff, 0x00ff00u);

    auto hidden = still(false);
    ASSERT_TRUE(hidden);
    // Full red shows that the pointer was left out and the window behind it is whole, not merely
    // that no green remains.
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
    // One still of the same area for a given filter and output size, so that the cases below
    // differ in nothing else.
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
    // Our process is excluded, but this one window of it is named as an exception and must stay.
    auto excepted = still(platform::ContentFilter::display(display, {self}, {uint32_t(own->windowHandle()->winId())}), kForeign.size());
    ASSERT_TRUE(excepted);
    EXPECT_EQ(countColour(*excepted, 0x00c800), 120 * 80);
    // The same filter without the exception, to show that the exception alone kept the panel.
    auto left = still(platform::ContentFilter::display(display, {self}, {}), kForeign.size());
    ASSERT_TRUE(left);
    EXPECT_EQ(countColour(*left, 0x00c800), 0);

    // Half the size: the whole source, scaled; the panel's block at half its place.
    auto half = still(platform::ContentFilter::display(display, {}, {}), kForeign.size() / 2);
    ASSERT_TRUE(half);
    // The output is 200 x 150. The panel's block, at (100, 50) with 120 x 80, lands at (50, 25)
    // with 60 x 40, so (75, 45) is inside it and (10, 10) is still plain red.
    EXPECT_EQ(half->size(), kForeign.size() / 2);
    EXPECT_EQ(half->pixel(75, 45) & 0xffffff, 0x00c800u);
    EXPECT_EQ(half->pixel(10, 10) & 0xffffff, kRed);
    // Scaling may blend colours along the block's edges, so the count may be off by half its
    // outline, 100 pixels of 2,400.
    EXPECT_NEAR(countColour(*half, 0x00c800), 60 * 40, 60 + 40);
}

TEST_F(CaptureX11, ACaptureIsWrittenToTheSaveFolderAndTheClipboard) {
    // A temporary home keeps the test from writing into the real pictures folder.
    QTemporaryDir home;
    SaveFolder::setHomeForTesting(home.path());
    testsupport::ForeignWindow foreign(kForeign, kRed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.viewable(); }));
    std::optional<QImage> img;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Fifty pixels less on each side leaves 300 x 200, well inside the window, so one colour
        // is expected throughout.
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
    // The clipboard has to hold the very bytes of the file, not just an equal picture.
    EXPECT_EQ(platform::clipboard().png(), bytes);
    QImage back = QImage::fromData(bytes);
    EXPECT_EQ(back.size(), QSize(300, 200));
    EXPECT_EQ(back.pixel(10, 10) & 0xffffff, kRed);
    // Later tests must not be left with a home that QTemporaryDir deletes at the end of this
    // scope.
    SaveFolder::setHomeForTesting({});
}

namespace {

bool xsetroot(const QStringList& args) {
    QProcess p;
    p.start("xsetroot", args);
    // False if the program cannot be started, does not end within ten seconds or reports an error.
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

using platform::x11::Reply;

// The desktop's wallpaper as a pixmap on the root, announced by its id as
// desktops do; the connection that made it keeps it alive.
struct RootPixmap {
    platform::x11::Connection c;
    explicit RootPixmap(const QImage& picture) {
        // Four bytes for each pixel, the layout sent below for a pixmap of depth 24.
        const QImage img = picture.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pm = xcb_generate_id(c.get());
        xcb_create_pixmap(c.get(), 24, pm, c.root(), uint16_t(img.width()), uint16_t(img.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c.get());
        xcb_create_gc(c.get(), gc, pm, 0, nullptr);
        // Sent in strips, because the core protocol limits the length of a request to about 256
        // KB. At 1920 pixels, 32 rows take 245,760 bytes. A height of 1080 gives 33 full strips
        // and a last one of 24 rows.
        for (int y = 0; y < img.height(); y += 32) {
            const int h = std::min(32, img.height() - y);
            xcb_put_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, uint16_t(img.width()), uint16_t(h), 0, int16_t(y), 0,
                          24, uint32_t(img.bytesPerLine() * h), img.constScanLine(y));
        }
        // Setting the background does not repaint anything. The root is cleared below, where a
        // width and height of 0 reach to its edges.
        xcb_change_window_attributes(c.get(), c.root(), XCB_CW_BACK_PIXMAP, &pm);
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, c.root(), c.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pm);
        xcb_clear_area(c.get(), 0, c.root(), 0, 0, 0, 0);
        xcb_free_gc(c.get(), gc);
        xcb_flush(c.get());
    }
    ~RootPixmap() {
        const xcb_atom_t id = c.atom("_XROOTPMAP_ID");
        // Checked, so the server has removed the property before the connection closes and the
        // pixmap goes with it. Otherwise the id could outlive what it names.
        Reply<xcb_generic_error_t> err(xcb_request_check(c.get(), xcb_delete_property_checked(c.get(), c.root(), id)));
    }
};

// The colour changes along both axes, so a background taken from the wrong place shows as a
// difference. Blue stays at 90, so no pixel is black, which would look like an unpainted desktop.
QImage gradient(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 255 / img.width(), y * 255 / img.height(), 90));
    return img;
}

}  // namespace

// Our panel (a toast, the preview, a pin) over the bare desktop, with no
// window beneath it: the capture shows the desktop's background there as it
// was before the panel came, whether the background is a colour, a tiled
// bitmap or a wallpaper pixmap.
TEST_F(CaptureX11, TheDesktopsBackgroundShowsWhereOurPanelLiesOverNoWindow) {
    QTemporaryDir dir;
    const QString xbm = dir.filePath("tile.xbm");
    {
        QFile f(xbm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << "#define tile_width 16\n#define tile_height 16\nstatic unsigned char tile_bits[] = {\n"
                           "0xff,0x00,0x81,0x7e,0x81,0x42,0x99,0x5a,0x99,0x5a,0x81,0x42,0x81,0x7e,0xff,0x00,\n"
                           "0x0f,0xf0,0x0f,0xf0,0x33,0xcc,0x33,0xcc,0x55,0xaa,0x55,0xaa,0x01,0x80,0xfe,0x7f};\n";
    }
    struct Case {
        const char* name;
        // Sets the background and returns whatever has to stay alive for it. A background set by
        // xsetroot lives on in the server, so those cases return nothing to hold.
        std::function<std::shared_ptr<void>()> set;
    };
    const Case cases[] = {
        {"xsetroot -solid",
         [] {
             EXPECT_TRUE(xsetroot({"-solid", "#3366aa"}));
             return std::shared_ptr<void>();
         }},
        {"xsetroot -bitmap",
         [&] {
             EXPECT_TRUE(xsetroot({"-bitmap", xbm, "-fg", "#aa3300", "-bg", "#00aa55"}));
             return std::shared_ptr<void>();
         }},
        {"root pixmap",
         [] { return std::shared_ptr<void>(std::make_shared<RootPixmap>(gradient(QSize(1920, 1080)))); }},
        {"a stale wallpaper id that now names another client's window",
         [] {
             // The real background is a known colour; only the announced id is wrong.
             EXPECT_TRUE(xsetroot({"-solid", "#3366aa"}));
             struct Stale {
                 // Declared before the connection and the destructor's work, so the window
                 // outlasts the property that names it.
                 testsupport::ForeignWindow elsewhere{QRect(0, 0, 64, 64), kRed, true};  // away from the area
                 platform::x11::Connection c;
                 Stale() {
                     EXPECT_TRUE(testsupport::waitUntil([&] { return elsewhere.viewable(); }));
                     const xcb_window_t id = elsewhere.id();
                     // The property claims to hold a pixmap but names a window. Reading it as a
                     // pixmap cannot work, and the capture still has to show the solid colour.
                     xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, c.root(), c.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP,
                                         32, 1, &id);
                     xcb_flush(c.get());
                 }
                 ~Stale() {
                     Reply<xcb_generic_error_t> err(xcb_request_check(
                         c.get(), xcb_delete_property_checked(c.get(), c.root(), c.atom("_XROOTPMAP_ID"))));
                 }
             };
             return std::shared_ptr<void>(std::make_shared<Stale>());
         }},
    };
    const QRect area(1400, 640, 400, 300);  // desktop pixels with no window of anyone's
    // For the 16 x 16 tile the panel begins in the middle of a repeat: 1450 leaves 10 and 700
    // leaves 12. A tile started at the panel's own corner would therefore be visibly shifted.
    const QRect panel(1450, 700, 240, 194);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held until the end of the pass, so the wallpaper or the stale id lasts for all its
        // captures.
        const auto background = c.set();
        std::optional<QImage> before;
        // Two captures alike: the server has painted the new background.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto img = capture(area, false);
            const bool same = img && before && *img == *before;
            before = img;
            // Each pass ends with a black desktop, so two equal captures could both show the old
            // one. Asking for at least one pixel that is not black rules that out.
            return same && countColour(*img, 0) < area.width() * area.height();
        }));
        std::unique_ptr<QWidget> own(ownPanel(panel, QColor(0, 200, 0)));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto img = capture(area, true);
            return img && countColour(*img, 0x00c800) == panel.width() * panel.height();
        }));
        const auto with = capture(area, false);
        ASSERT_TRUE(with);
        EXPECT_EQ(countColour(*with, 0x00c800), 0);
        // The whole area is compared with the picture from before the panel came, so a wrong
        // offset fails as well as a hole.
        EXPECT_TRUE(*with == *before) << "black under the panel: " << countColour(*with, 0) << " pixels";
        own.reset();
        // Gives the next case its black starting point, and leaves the desktop black for the
        // window stack test, which paints its expected picture on black.
        EXPECT_TRUE(xsetroot({"-solid", "black"}));
    }
}

// Between two shots windows move, map, unmap and restack, ours and others':
// each shot leaves our panel out and shows exactly the others as they now
// lie, which a window stack known from an earlier shot would get wrong.
TEST_F(CaptureX11, EachShotFollowsWindowsThatMovedMappedUnmappedOrRestackedSinceTheLast) {
    constexpr uint32_t kBlue = 0x2040c0;
    const QRect area(100, 560, 700, 340);  // desktop pixels, bare desktop (black) around the windows
    // The two windows start side by side with 20 pixels between them, red up to x = 399 and blue
    // from 420. They overlap only once the red one is moved.
    QRect redAt(100, 580, 300, 300), blueAt(420, 580, 300, 300);
    testsupport::ForeignWindow red(redAt, kRed), blue(blueAt, kBlue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return red.viewable() && blue.viewable(); }));
    std::unique_ptr<QWidget> own(ownPanel(QRect(150, 620, 200, 120), QColor(0, 200, 0)));
    // Bottom to top, as the test has stacked them; our panel is on top when shown.
    std::vector<std::pair<QRect*, uint32_t>> order{{&redAt, kRed}, {&blueAt, kBlue}};
    bool redShown = true, blueShown = true;
    // Paints the picture the screen should show from the test's own model: black, then the shown
    // windows from bottom to top, then our panel. Each step must change the model along with the
    // real window.
    auto expected = [&](bool withPanel) {
        QImage img(area.size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        // Shifts desktop pixels to image pixels, so the area's corner (100, 560) becomes (0, 0).
        p.translate(-area.topLeft());
        for (auto [rect, rgb] : order)
            if ((rgb == kRed && redShown) || (rgb == kBlue && blueShown)) p.fillRect(*rect, QColor::fromRgb(rgb));
        if (withPanel && own->isVisible()) p.fillRect(own->geometry(), QColor(0, 200, 0));
        return img;
    };
    auto same = [](std::optional<QImage> a, const QImage& b) {
        // Images of different formats do not compare as equal, so both are brought to one format
        // first.
        return a && a->convertToFormat(QImage::Format_RGB32) == b;
    };
    // A failed assertion leaves only this lambda, so the later steps still run and report under
    // their own names.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // The server has made the change once a plain grab shows it ...
        ASSERT_TRUE(testsupport::waitUntil([&] { return same(capture(area, true), expected(true)); }));
        // ... and the very next shot without us shows the others as they lie.
        const auto shot = capture(area, false);
        const QImage want = expected(false);
        ASSERT_TRUE(shot);
        const QImage got = shot->convertToFormat(QImage::Format_RGB32);
        // Counts all the wrong pixels but keeps the first one, in desktop pixels with the colour
        // found and the colour wanted, to show where the picture went wrong.
        int wrong = 0;
        QString first;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y) && wrong++ == 0)
                    first = QString("(%1,%2) %3 for %4").arg(x + area.x()).arg(y + area.y()).arg(got.pixel(x, y), 0, 16).arg(want.pixel(x, y), 0, 16);
        EXPECT_EQ(wrong, 0) << "first at " << first.toStdString();
    };
    check("at first");
    // From above the red window to above the blue one, which begins at x = 420.
    own->move(470, 640);
    check("our panel moved over the other window");
    // Red now spans x 250 to 549 and runs beneath blue for 130 columns.
    redAt.moveTo(250, 580);
    red.moveTo(250, 580);
    check("a window moved beneath another");
    red.raise();
    // Red now covers blue up to x = 549. The panel, from 470 to 669, lies over both: 80 columns of
    // red and 120 of blue have to appear when it is left out.
    std::swap(order[0], order[1]);
    own->raise();  // back on top: where it lies over the raised window, that window is read
    check("that window raised");
    // The expected picture asks whether the panel is visible, so it drops the panel without a flag
    // of its own.
    own->hide();
    check("our panel unmapped");
    own->show();
    check("our panel mapped again");
    blue.unmap();
    // With blue gone, the panel's right part lies over bare desktop, so one shot has to join a
    // window's pixels and the background.
    blueShown = false;
    check("a window unmapped");
    blue.map();
    // The order is left alone: the window is expected back in its old place beneath the red one.
    blueShown = true;
    check("that window mapped again");
    red.lower();
    // Red goes to the bottom again, so the 130 shared columns turn blue without any window having
    // moved.
    std::swap(order[0], order[1]);
    check("a window lowered");
}
