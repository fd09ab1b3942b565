// Milliseconds per still grab of a 1920×1080 region on the X display, with
// and without one of our own windows over it (which makes the grab compose
// the rectangle from the other windows).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/backends.h"
#include "platform/screens.h"
#include "platform/x11/capture_x11.h"

namespace {

void waitShown(QWidget& w) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    (void)w;
}

void measure(const char* label, platform::x11::X11CaptureService& service, const QRect& rect,
             const std::vector<qint64>& excluded) {
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        auto img = service.grabPixels(rect, excluded);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (!img) {
            std::printf("%s: grab failed\n", label);
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %6.2f ms   p90 %6.2f ms   best %6.2f ms\n", label, ms[ms.size() / 2], ms[ms.size() * 9 / 10],
                ms.front());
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
    const QRect rect(0, 0, 1920, 1080);
    measure("1920x1080, nothing of ours on screen", service, rect, {qint64(getpid())});

    QWidget own(nullptr, Qt::ToolTip | Qt::X11BypassWindowManagerHint);
    own.setGeometry(600, 400, 400, 120);
    own.show();
    waitShown(own);
    measure("1920x1080, our window over it (composed)", service, rect, {qint64(getpid())});
    measure("1920x1080, our window over it, includeSelf", service, rect, {});
    return 0;
}
