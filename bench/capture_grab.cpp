// Milliseconds per still grab of a 1920×1080 region on the X display beside
// a bare MIT-SHM grab of the same screen in the same run (the floor: one
// request, no window list), with and without one of our own windows over
// it (which makes the grab compose the rectangle from the other windows).
// Every figure is the median of kRuns after a warm-up.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "capture/capturer.h"
#include "output/output.h"
#include "output/save_folder.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"

namespace {

void waitShown(QWidget& w) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    (void)w;
}

constexpr int kRuns = 60;

// The two grabs taken in turn, so that both see the same moments of the
// machine's load; each figure the median of kRuns after a warm-up.
template <class A, class B>
std::pair<double, double> medians(A a, B b) {
    a();
    b();
    std::vector<double> ma, mb;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!a()) return {-1, -1};
        ma.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!b()) return {-1, -1};
        mb.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ma.begin(), ma.end());
    std::sort(mb.begin(), mb.end());
    return {ma[ma.size() / 2], mb[mb.size() / 2]};
}

void print(const char* label, double ms, double floor) {
    if (ms < 0) std::printf("%-52s grab failed\n", label);
    else std::printf("%-52s %7.2f ms   %5.2fx the bare grab\n", label, ms, ms / floor);
}

// A photograph as the desktop's wallpaper, the costliest screen to encode.
bool showPhotoWallpaper(const platform::x11::Connection& c) {
    QImage img("/usr/share/backgrounds/mate/nature/Dune.jpg");  // scripts/install-bench-peers.sh
    if (img.isNull()) return false;
    img = img.scaled(1920, 1080, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
              .copy(0, 0, 1920, 1080)
              .convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pm = xcb_generate_id(c.get());
    xcb_create_pixmap(c.get(), 24, pm, c.root(), 1920, 1080);
    const xcb_gcontext_t gc = xcb_generate_id(c.get());
    xcb_create_gc(c.get(), gc, pm, 0, nullptr);
    for (int y = 0; y < 1080; y += 32)
        xcb_put_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, 1920, 32, 0, int16_t(y), 0, 24,
                      uint32_t(img.bytesPerLine() * 32), img.constScanLine(y));
    xcb_change_window_attributes(c.get(), c.root(), XCB_CW_BACK_PIXMAP, &pm);
    xcb_clear_area(c.get(), 0, c.root(), 0, 0, 0, 0);
    xcb_free_gc(c.get(), gc);
    xcb_free_pixmap(c.get(), pm);
    xcb_flush(c.get());
    return true;
}

// A still of the whole screen from the shot to its file written (encode,
// clipboard, file), in this running process: median of 20 after a warm-up.
void captureToFile(const char* screenName) {
    QTemporaryDir home;
    SaveFolder::setHomeForTesting(home.path());
    const platform::Screen screen = platform::screenService().mainScreen();
    const capture::Region region(screen, platform::toGlobal(QRectF(0, 0, 1920, 1080),
                                                            platform::screenService().primaryDesktopRect()));
    auto capturer = capture::Capturer::create(region);
    bool prepared = false;
    capturer->prepare([&](auto) { prepared = true; });
    while (!prepared) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        bool done = false;
        capturer->shot([&](std::optional<QImage> img) {
            if (!img) {
                done = true;
                return;
            }
            output::output(*img, "スクショ", 1.0, [&](std::optional<QString>) { done = true; });
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (i > 0) ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("capture to file, 1920x1080 %-25s %7.2f ms   (shot to file written; median of %zu after a warm-up; best %.2f, worst %.2f)\n",
                screenName, ms[ms.size() / 2], ms.size(), ms.front(), ms.back());
    SaveFolder::setHomeForTesting({});
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf("capture_grab: needs an X display (run under Xvfb)\n");
        return 0;
    }
    QApplication app(argc, argv);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::printf("capture_grab: %s\n", qPrintable(why));
        return 1;
    }
    platform::x11::X11CaptureService service(std::shared_ptr<platform::ScreenService>{});
    platform::x11::Connection c;
    platform::x11::Grabber bare(c);
    const QRect rect(0, 0, 1920, 1080);
    const std::vector<qint64> ours{qint64(getpid())};
    auto bareGrab = [&] { return bare.grab(c.root(), rect, 24).has_value(); };
    auto still = [&](std::vector<qint64> excluded) {
        return [&service, &rect, excluded] { return service.grabPixels(rect, excluded).has_value(); };
    };
    std::printf("1920x1080 still grabs taken in turn with a bare grab, median of %d after a warm-up; the bare grab %s MIT-SHM\n",
                kRuns, bare.usesShm() ? "uses" : "cannot use");
    auto [f, ms] = medians(bareGrab, still(ours));
    print("bare SHM grab of the root (peer floor)", f, f);
    print("ours, none of our windows on screen", ms, f);

    QWidget own(nullptr, Qt::ToolTip | Qt::X11BypassWindowManagerHint);
    own.setGeometry(600, 400, 400, 120);
    own.show();
    waitShown(own);
    std::tie(f, ms) = medians(bareGrab, still(ours));
    print("bare SHM grab of the root (peer floor)", f, f);
    print("ours, our 400x120 window over it (composed)", ms, f);
    std::tie(f, ms) = medians(bareGrab, still({}));
    print("ours, our window over it, includeSelf", ms, f);
    own.hide();
    waitShown(own);
    captureToFile("(the screen as it is)");
    if (showPhotoWallpaper(c)) {
        waitShown(own);
        captureToFile("(a photograph)");
        const uint32_t black = c.screen()->black_pixel;
        xcb_change_window_attributes(c.get(), c.root(), XCB_CW_BACK_PIXEL, &black);
        xcb_clear_area(c.get(), 0, c.root(), 0, 0, 0, 0);
        xcb_flush(c.get());
    } else {
        std::printf("capture to file of a photograph: missing /usr/share/backgrounds/mate (scripts/install-bench-peers.sh)\n");
    }
    return 0;
}
