// Milliseconds from a picker's pick() until its overlays are on screen with
// the keyboard, and for one listing of the on-screen windows, on the X display.
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/region_picker.h"
#include "capture/win_info.h"
#include "capture/window_picker.h"
#include "platform/backends.h"
#include "platform/compositor.h"

namespace {

// True once each overlay is exposed and the first one has the keyboard focus. An empty list means
// not open yet, and must be ruled out before `front()`. The handle is null until the native window
// has been created.
bool exposed(const std::vector<capture::OverlayWindow*>& windows) {
    if (windows.empty()) return false;
    for (capture::OverlayWindow* w : windows)
        if (!w->windowHandle() || !w->windowHandle()->isExposed()) return false;
    return QGuiApplication::focusWindow() == windows.front()->windowHandle();
}

// Events are processed while waiting, since exposure and focus arrive as events. It gives up after
// 5 s without a message, so a picker that never opens shows up as a time of about 5000 ms.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Takes a copy because it sorts, and needs at least one value. With 15 runs the median is index 7,
// the eighth smallest.
void report(const char* label, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %6.2f ms   max %6.2f ms   (%zu runs)\n", label, ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("compositing manager: %s\n", platform::compositing() ? "yes" : "no");
    std::vector<double> area, window, listing;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        auto p = capture::RegionPicker::create();
        p->pick([](std::optional<capture::Region>) {});
        waitFor([&] { return exposed(p->windows()); });
        area.push_back(t.nsecsElapsed() / 1e6);
        p->close();

        t.restart();
        auto w = capture::WindowPicker::create();
        w->pick([](std::optional<uint32_t>) {});
        waitFor([&] {
            // Collected anew at each poll, so overlays that appear later are seen too.
            std::vector<capture::OverlayWindow*> ws;
            for (auto [o, v] : w->views()) ws.push_back(o);
            return exposed(ws);
        });
        window.push_back(t.nsecsElapsed() / 1e6);
        w->close();
        // Handles events left over from closing before the listing is timed.
        QCoreApplication::processEvents();

        t.restart();
        const auto wins = capture::onScreenWindows();
        listing.push_back(t.nsecsElapsed() / 1e6);
    }
    report("area picker open to exposed", area);
    report("window picker open to exposed", window);
    report("onScreenWindows", listing);
    std::printf("windows listed: %zu\n", capture::onScreenWindows().size());
    return 0;
}
