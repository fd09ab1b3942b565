// Developer program, not a benchmark: opens the area picker, runs a scroll
// capture of the dragged area and saves the result through output::output().
//   bench_scroll_capture [--region X,Y,W,H] [--vertical | --horizontal] [--auto]
//                        [--shots DIR]
// --region (global points, y up) skips the picker; --vertical or
// --horizontal answers the direction; --auto starts automatic scrolling;
// --shots saves the screen (our windows included) while choosing, capturing
// and scrolling automatically, to look at the frame, the bar and the preview.
// Done (or Esc, or the bar) ends it; prints the file written and the note.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "capture/capturer.h"
#include "capture/region_picker.h"
#include "output/output.h"
#include "platform/backends.h"
#include "platform/screens.h"
#include "scroll/ui/live_preview.h"
#include "scroll/ui/scroll_session.h"

namespace {

std::shared_ptr<capture::RegionPicker> picker;
std::unique_ptr<scroll::ScrollSession> session;

void quit(const QString& what) {
    std::printf("%s\n", qPrintable(what));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

// The whole screen of the region, our own windows included.
void shot(const capture::Region& region, const QString& file) {
    auto capturer = capture::Capturer::create(capture::Region(region.screen, region.screen.frame));
    capturer->includeSelf = true;
    capturer->prepare([capturer, file](std::optional<platform::CaptureError> error) {
        if (error) return;
        capturer->shot([capturer, file](std::optional<QImage> img) {
            if (!img || !img->save(file)) return;
            std::printf("shot %s\n", qPrintable(file));
            // The bar and the preview close up, twice their size.
            auto closeUp = [&](QWidget* w, const char* suffix) {
                if (!w || !w->isVisible()) return;
                const QRect r = w->geometry().adjusted(-16, -16, 16, 16).intersected(img->rect());
                QString name = file;
                img->copy(r).scaled(r.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(name.replace(".png", suffix));
            };
            if (session) {
                closeUp(session->panel(), "-bar.png");
                if (session->live()) closeUp(session->live()->panel(), "-preview.png");
            }
            std::fflush(stdout);
        });
    });
}

void run(const capture::Region& region, const QCommandLineParser& cl) {
    std::printf("region %g,%g %gx%g\n", region.rect.x(), region.rect.y(), region.rect.width(), region.rect.height());
    session = std::make_unique<scroll::ScrollSession>(region);
    const double scale = region.scale();
    session->onFinish = [scale](std::optional<QImage> picture, bool failed) {
        const auto note = session->note;
        const int beats = session->beats(), dropped = session->dropped(), frames = session->frames();
        QTimer::singleShot(0, [] { session.reset(); });
        std::printf("frames %d, beats %d, dropped %d\n", frames, beats, dropped);
        if (note) std::printf("note: %s\n", qPrintable(*note));
        if (!picture) return quit(failed ? "failed" : "cancelled");
        std::printf("picture %dx%d\n", picture->width(), picture->height());
        output::output(*picture, "スクロール", scale, [](std::optional<QString> path) {
            quit(path ? "saved " + *path : QString("not saved"));
        });
    };
    session->start();
    const QString dir = cl.value("shots");
    int wait = 0;
    if (!dir.isEmpty()) {
        QTimer::singleShot(700, [region, dir] { shot(region, dir + "/1-direction.png"); });
        wait = 1000;
    }
    const bool horizontal = cl.isSet("horizontal");
    if (horizontal || cl.isSet("vertical"))
        QTimer::singleShot(wait, [horizontal] {
            if (session) horizontal ? session->pickHorizontal() : session->pickVertical();
        });
    if (!dir.isEmpty()) QTimer::singleShot(wait + 1500, [region, dir] { shot(region, dir + "/2-ready.png"); });
    if (cl.isSet("auto"))
        QTimer::singleShot(wait + 2000, [] {
            if (session) session->toggleAuto();
        });
    if (!dir.isEmpty() && cl.isSet("auto")) {
        QTimer::singleShot(wait + 5000, [region, dir] { shot(region, dir + "/3-auto.png"); });
        // Stopped, and time for a script to scroll back (XTest input is not a hand).
        QTimer::singleShot(wait + 8000, [] {
            if (session) session->stopAuto();
        });
        QTimer::singleShot(wait + 11000, [region, dir] { shot(region, dir + "/4-later.png"); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser cl;
    cl.addOptions({{"region", "X,Y,W,H in global points", "rect"},
                   {"vertical", "the page scrolls down"},
                   {"horizontal", "the page scrolls sideways"},
                   {"auto", "start automatic scrolling"},
                   {"shots", "save screenshots of the phases", "dir"}});
    cl.process(app);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    if (cl.isSet("region")) {
        const QStringList g = cl.value("region").split(',');
        if (g.size() != 4) return 2;
        const QRectF rect(g[0].toDouble(), g[1].toDouble(), g[2].toDouble(), g[3].toDouble());
        run(capture::Region(platform::screenAt(rect.center()), rect), cl);
    } else {
        picker = capture::RegionPicker::create();
        picker->pick([&cl](std::optional<capture::Region> region) {
            picker.reset();
            if (!region) return quit("cancelled");
            run(*region, cl);
        });
    }
    return app.exec();
}
