// Milliseconds per still of the whole 1920×1080 screen, each figure taken in
// turn with a plain xcb MIT-SHM grab written here (its own connection and
// segment, no code of ours on its path): the floor any X11 grab meets.
// Measured beside it: our grabber, the capture service's grabPixels, the
// application's path from the key to the pixels (a capturer prepared for
// the shot, as every command does, and the picture back on the main thread)
// and that path to the file written; each without our preview on screen,
// with it over the bare desktop and with it over another application's
// window. Prints minimum and median of each, and the median of the ratios
// pair by pair, which holds when a shared machine's speed drifts.
//   build/bench/bench_capture_grab [runs]      (under Xvfb 1920x1080x24)
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "capture/capturer.h"
#include "output/output.h"
#include "output/preview_panel.h"
#include "output/save_folder.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"
#include "support/x11_window.h"

namespace {

// The peer: what a minimal grabber does, one request into a segment attached once.
class PlainShmGrab {
public:
    PlainShmGrab(int w, int h) : w_(w), h_(h) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const int id = shmget(IPC_PRIVATE, size_t(w) * h * 4, IPC_CREAT | 0600);
        if (id < 0) return;
        data_ = shmat(id, nullptr, 0);
        seg_ = xcb_generate_id(c_);
        xcb_generic_error_t* e = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg_, uint32_t(id), 0));
        shmctl(id, IPC_RMID, nullptr);
        ok_ = !e && data_ != reinterpret_cast<void*>(-1);
        std::free(e);
    }
    ~PlainShmGrab() {
        if (ok_) shmdt(data_);
        xcb_disconnect(c_);
    }
    bool ok() const { return ok_; }
    bool operator()() {
        auto cookie = xcb_shm_get_image(c_, root_, 0, 0, uint16_t(w_), uint16_t(h_), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0);
        xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(c_, cookie, nullptr);
        std::free(r);
        return r != nullptr;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_shm_seg_t seg_ = 0;
    void* data_ = nullptr;
    int w_, h_;
    bool ok_ = false;
};

struct Figures {
    double min = -1, median = -1;
};

Figures figures(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

int gRuns = 40;

// `ours` and the plain grab in turn, after a warm-up of each.
void row(const char* label, PlainShmGrab& plain, const std::function<bool()>& ours) {
    plain();
    if (!ours()) {
        std::printf("%-58s failed\n", label);
        return;
    }
    std::vector<double> a, b, ratio;
    for (int i = 0; i < gRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!ours()) {
            std::printf("%-58s failed\n", label);
            return;
        }
        a.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        plain();
        b.push_back(t.nsecsElapsed() / 1e6);
        ratio.push_back(a.back() / b.back());
    }
    const Figures fa = figures(a), fb = figures(b), fr = figures(ratio);
    std::printf("%-58s %7.2f %7.2f   plain %5.2f %5.2f   %5.2fx\n", label, fa.min, fa.median, fb.min, fb.median, fr.median);
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Done>
void waitFor(const Done& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

capture::Region wholeScreen() {
    const platform::Screen screen = platform::screenService().mainScreen();
    return capture::Region(screen,
                           platform::toGlobal(QRectF(0, 0, 1920, 1080), platform::screenService().primaryDesktopRect()));
}

// The command's path: a capturer prepared for this shot, the picture back on the main thread.
std::optional<QImage> keyToPixels() {
    auto capturer = capture::Capturer::create(wholeScreen());
    bool prepared = false, done = false;
    capturer->prepare([&](auto) { prepared = true; });
    waitFor([&] { return prepared; });
    std::optional<QImage> got;
    capturer->shot([&](std::optional<QImage> img) {
        got = img;
        done = true;
    });
    waitFor([&] { return done; });
    return got;
}

bool keyToFile() {
    auto img = keyToPixels();
    if (!img) return false;
    bool done = false, ok = false;
    output::output(*img, "スクショ", 1.0, [&](std::optional<QString> path) {
        ok = bool(path);
        if (path) QFile::remove(*path);
        done = true;
    });
    waitFor([&] { return done; });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf("capture_grab: needs an X display (run under Xvfb)\n");
        return 0;
    }
    QApplication app(argc, argv);
    if (argc > 1) gRuns = std::max(3, std::atoi(argv[1]));
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::printf("capture_grab: %s\n", qPrintable(why));
        return 1;
    }
    // Never into the user's save folder.
    QTemporaryDir home;
    SaveFolder::setHomeForTesting(home.path());

    PlainShmGrab plain(1920, 1080);
    if (!plain.ok()) {
        std::printf("capture_grab: the X server offers no MIT-SHM\n");
        return 1;
    }
    platform::x11::X11CaptureService service(std::shared_ptr<platform::ScreenService>{});
    platform::x11::Connection c;
    platform::x11::Grabber grabber(c);
    const QRect rect(0, 0, 1920, 1080);
    const std::vector<qint64> ours{qint64(getpid())};

    std::printf("1920x1080 stills, %d runs each in turn with a plain xcb MIT-SHM grab; ms min median, "
                "the plain grab's min median, median ratio\n", gRuns);
    auto table = [&](const char* when) {
        std::printf("-- %s\n", when);
        row("our grabber (one SHM grab into opaque pixels)", plain, [&] { return grabber.grab(c.root(), rect, 24).has_value(); });
        row("capture service grabPixels, our windows left out", plain,
            [&] { return service.grabPixels(rect, ours).has_value(); });
        row("key to pixels (capturer prepared per shot)", plain, [] { return keyToPixels().has_value(); });
        row("key to PNG written (capture, encode, clipboard, file)", plain, keyToFile);
        row("  of which the capturer's prepare", plain, [] {
            auto capturer = capture::Capturer::create(wholeScreen());
            bool prepared = false;
            capturer->prepare([&](auto) { prepared = true; });
            waitFor([&] { return prepared; });
            return true;
        });
        // The rest: the grab on a pool thread, our windows rebuilt from what
        // lies under them, the picture back on the main thread.
        auto prepared = capture::Capturer::create(wholeScreen());
        bool ready = false;
        prepared->prepare([&](auto) { ready = true; });
        waitFor([&] { return ready; });
        row("  of which the shot of a prepared capturer", plain, [&] {
            std::optional<QImage> got;
            bool done = false;
            prepared->shot([&](std::optional<QImage> img) {
                got = img;
                done = true;
            });
            waitFor([&] { return done; });
            return got.has_value();
        });
    };
    table("none of our windows on screen");

    // The preview as a capture leaves it, kept up for the whole table.
    output::PreviewPanel preview(std::chrono::hours(1));
    if (auto shot = keyToPixels()) preview.show(*shot, std::nullopt, 1.0);
    pump(1500);
    table("our preview on screen, over the bare desktop");
    {
        // The common desktop: another application's window under the preview,
        // so the desktop's background is not needed there.
        testsupport::ForeignWindow under(QRect(0, 0, 1920, 1080), 0x3366aa);
        waitFor([&] { return under.viewable(); });
        preview.panel()->raise();
        pump(1000);
        table("our preview on screen, over another application's window");
    }
    preview.close();
    pump(500);
    SaveFolder::setHomeForTesting({});
    return 0;
}
