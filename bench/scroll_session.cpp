// Figures of a whole scroll capture on the display (run it under Xvfb or on a
// desktop with nothing else on screen): our scrolling test page fills a
// 1920×1080 screen and automatic scrolling joins it to the end, for three
// page lengths. Prints, per page and beside its aim:
//   frames captured per second and the share of the 0.12 s beats that were
//   dropped because a frame was still being captured or stitched;
//   the main thread's longest stall (the longest gap of a 2 ms timer), beside
//   the same probe's figure on the idle page (the machine's own share);
//   the composed height against the page's true height.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "scroll/ui/scroll_session.h"

namespace {

// Times every event the main thread handles, to name the longest.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, e);
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > worstMs) {
            worstMs = ms;
            worst = QString("%1 to %2 %3").arg(int(e->type())).arg(receiver->metaObject()->className(), receiver->objectName());
        }
        return r;
    }
    double worstMs = 0;
    QString worst;
};

struct Run {
    int length = 0;
    double seconds = 0;
    int frames = 0, beats = 0, dropped = 0;
    double stallMs = 0, idleStallMs = 0;
    int height = -1, want = 0;
};

// The longest gap of a 2 ms timer while `during` runs the event loop.
struct StallProbe {
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer timer;
    StallProbe() {
        clock.start();
        last = clock.nsecsElapsed();
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        timer.start();
    }
    double ms() const { return worst / 1e6 - 2; }
};

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

Run measure(const QRect& screen, int length) {
    Run run;
    run.length = length;
    run.want = 48 + length + 36;
    QProcess page;
    bool ready = false;
    QObject::connect(&page, &QProcess::readyReadStandardOutput, [&] {
        while (page.canReadLine())
            if (page.readLine().trimmed() == "ready") ready = true;
    });
    page.start(SCROLL_PAGE_WINDOW, {"--rect", QString("%1,%2,%3,%4").arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height()),
                                    "--length", QString::number(length), "--per-click", "100", "--seed", QString::number(length)});
    if (!waitFor([&] { return ready; }, 20000)) return run;
    waitFor([] { return false; }, 300);

    const QRectF rect = platform::toGlobal(QRectF(screen), platform::screenService().primaryDesktopRect());
    scroll::ScrollSession session(capture::Region(platform::screenAt(rect.center()), rect));
    std::optional<QImage> picture;
    bool over = false;
    session.onFinish = [&](std::optional<QImage> p, bool) {
        picture = p;
        over = true;
    };
    session.start();
    session.pickVertical();
    waitFor([&] { return session.frames() >= 1; }, 10000);

    // The same probe with the page on screen and nothing running: how much
    // of a stall is the machine's own.
    {
        StallProbe idle;
        waitFor([] { return false; }, 5000);
        run.idleStallMs = idle.ms();
    }
    StallProbe probe;
    const int beats0 = session.beats(), dropped0 = session.dropped(), frames0 = session.frames();
    QElapsedTimer t;
    t.start();
    session.toggleAuto();
    waitFor([&] { return over || session.ended(); }, 600000);
    run.seconds = t.elapsed() / 1000.0;
    run.beats = session.beats() - beats0;
    run.dropped = session.dropped() - dropped0;
    run.frames = session.frames() - frames0;
    waitFor([&] { return over; }, 60000);
    run.stallMs = probe.ms();
    if (picture) run.height = picture->height();
    page.kill();
    page.waitForFinished();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    TimedApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const platform::Screen s = platform::screenService().mainScreen();
    const QRect screen = platform::toDesktop(s.frame, platform::screenService().primaryDesktopRect()).toRect();
    std::printf("scroll capture of a %dx%d region, automatic scrolling to the end of our test page\n", screen.width(),
                screen.height());
    std::printf("%8s %8s %8s %12s %12s %12s %14s %16s\n", "page px", "seconds", "frames", "frames/s", "dropped", "stall ms",
                "idle stall ms", "height error");
    std::printf("%8s %8s %8s %12s %12s %12s %14s %16s\n", "", "", "", "(aim 8.3)", "(aim 0 %)", "(aim <= 8)", "(no session)",
                "(aim 0 rows)");
    for (int length : {4000, 12000, 30000}) {
        app.worstMs = 0;
        const Run r = measure(screen, length);
        std::printf("%8d %8.1f %8d %12.2f %11.1f%% %12.1f %14.1f %16d\n", r.length, r.seconds, r.frames,
                    r.seconds > 0 ? r.frames / r.seconds : 0.0, r.beats ? 100.0 * r.dropped / r.beats : 0.0, r.stallMs,
                    r.idleStallMs, r.height < 0 ? -1 : r.height - r.want);
        std::printf("         longest event handled: %.1f ms, type %s\n", app.worstMs, qPrintable(app.worst));
        std::fflush(stdout);
    }
    return 0;
}
