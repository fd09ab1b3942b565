// Developer program, not a benchmark: opens the area picker, runs a scroll
// capture of the dragged area and saves the result through output::output().
//   bench_scroll_capture [--region X,Y,W,H] [--vertical | --horizontal] [--auto]
// --region (global points, y up) skips the picker; --vertical or
// --horizontal answers the direction; --auto starts automatic scrolling.
// Done (or Esc, or the bar) ends it; prints the file written and the note.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "capture/region_picker.h"
#include "output/output.h"
#include "platform/backends.h"
#include "platform/screens.h"
#include "scroll/ui/scroll_session.h"

namespace {

std::shared_ptr<capture::RegionPicker> picker;
std::unique_ptr<scroll::ScrollSession> session;

void quit(const QString& what) {
    std::printf("%s\n", qPrintable(what));
    std::fflush(stdout);
    QCoreApplication::exit(0);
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
    if (cl.isSet("vertical")) session->pickVertical();
    if (cl.isSet("horizontal")) session->pickHorizontal();
    if (cl.isSet("auto"))
        QTimer::singleShot(800, [] {
            if (session) session->toggleAuto();
        });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser cl;
    cl.addOptions({{"region", "X,Y,W,H in global points", "rect"},
                   {"vertical", "the page scrolls down"},
                   {"horizontal", "the page scrolls sideways"},
                   {"auto", "start automatic scrolling"}});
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
