// One still of the whole desktop on headless GNOME, three ways side by side
// in one run, in turn so that all see the same moments of the machine's
// load: the desktop portal's Screenshot (the desktop's own PNG file, read
// back), a ScreenCast session opened with the kept restore token (no
// dialog) for one frame and closed, and one frame from a session kept open.
// Each figure: median (min–max) milliseconds over kRuns after a warm-up,
// from the call to the picture in hand on the main thread.
//
// Starts its own private headless GNOME (scripts/wayland-session.sh);
// `--here` uses the session of the environment instead.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/settings_store.h"
#include "platform/wayland/desktop_session.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/screencast_portal.h"

using platform::wayland::PortalScreenshot;
using platform::wayland::ScreenCastSession;

namespace {

constexpr int kRuns = 20;

bool waitFor(const bool& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
}

bool portalStill() {
    bool done = false, ok = false;
    PortalScreenshot::take([&](std::optional<QImage> p, QString e) {
        ok = p && !p->isNull();
        if (!ok) std::fprintf(stderr, "portal: %s\n", qPrintable(e));
        done = true;
    });
    return waitFor(done) && ok;
}

std::shared_ptr<ScreenCastSession> openCast() {
    bool done = false;
    std::shared_ptr<ScreenCastSession> out;
    ScreenCastSession::open(false, [&](std::shared_ptr<ScreenCastSession> s, QString e) {
        if (!s) std::fprintf(stderr, "screen cast: %s\n", qPrintable(e));
        out = std::move(s);
        done = true;
    });
    waitFor(done);
    return out;
}

bool frameOf(ScreenCastSession& s) {
    QString why;
    const auto f = s.nextFrame(10000, &why);
    if (!f) std::fprintf(stderr, "frame: %s\n", qPrintable(why));
    return f && !f->isNull();
}

bool freshCastStill() {
    auto s = openCast();
    if (!s) return false;
    const bool ok = frameOf(*s);
    s->close();
    return ok;
}

struct Figure {
    const char* name;
    std::function<bool()> run;
    std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    const bool here = argc > 1 && std::strcmp(argv[1], "--here") == 0;
    if (!here) {
        if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) {
            std::fprintf(stderr, "wayland_still: %s\n", qPrintable(why));
            return 1;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::setSettings(std::make_shared<platform::MemorySettings>());
    platform::settings().setValue("screencastRestoreToken", qEnvironmentVariable("PORTAL_SCREENCAST_RESTORE_TOKEN"));
    if (!PortalScreenshot::available() || !ScreenCastSession::available()) {
        std::fprintf(stderr, "wayland_still: the portal offers no Screenshot or no ScreenCast here\n");
        return 1;
    }
    auto kept = openCast();
    if (!kept || !frameOf(*kept)) return 1;
    std::vector<Figure> figures = {
        {"portal Screenshot (PNG file, read back)", portalStill, {}},
        {"ScreenCast: open with kept token + 1 frame + close", freshCastStill, {}},
        {"ScreenCast: 1 frame from a session kept open", [&] { return frameOf(*kept); }, {}},
    };
    for (auto& f : figures)
        if (!f.run()) return 1;  // warm-up
    for (int i = 0; i < kRuns; ++i)
        for (auto& f : figures) {
            QElapsedTimer t;
            t.start();
            if (!f.run()) return 1;
            f.ms.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }
    std::printf("still of a 1920x1080 headless GNOME desktop, %d runs each, interleaved (ms: median, min-max)\n", kRuns);
    for (auto& f : figures) {
        std::sort(f.ms.begin(), f.ms.end());
        std::printf("  %-52s %7.1f  (%.1f-%.1f)\n", f.name, f.ms[f.ms.size() / 2], f.ms.front(), f.ms.back());
    }
    kept->close();
    return 0;
}
