// Developer program, not a benchmark: opens the area picker, records the
// area picked until Return is pressed in this terminal (or the panel's stop
// button), and saves "録画 <stamp>.mp4" in the save folder through the
// recorder. Prints the file written, or why nothing was.
//   bench_record_area [--seconds N] [--area x,y,w,h]
// --seconds stops by itself; --area (desktop pixels of the main screen)
// skips the picker.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "capture/region_picker.h"
#include "output/save_folder.h"
#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "record/ui/recorder.h"

namespace {

std::shared_ptr<capture::RegionPicker> picker;
std::unique_ptr<record::Recorder> recorder;
int seconds = 0;

QString moviePath() {
    const QString folder = SaveFolder::url();
    QDir().mkpath(folder);
    const QString base = folder + "/録画 " + output::stamp();
    QString path = base + ".mp4";
    for (int n = 2; QFile::exists(path); ++n) path = base + " " + QString::number(n) + ".mp4";
    return path;
}

void startRecording(const capture::Region& region) {
    std::printf("recording %g,%g %gx%g points at %gx; press Return to stop\n", region.rect.x(), region.rect.y(),
                region.rect.width(), region.rect.height(), region.scale());
    std::fflush(stdout);
    recorder = std::make_unique<record::Recorder>(region, moviePath());
    recorder->onFinish = [](std::optional<QString> url, std::optional<QImage> thumb, bool failed) {
        if (url) std::printf("saved %s (first frame %dx%d)\n", qPrintable(*url), thumb ? thumb->width() : 0,
                             thumb ? thumb->height() : 0);
        else std::printf(failed ? "recording failed\n" : "stopped before anything was recorded\n");
        // Not from inside the recorder's own call.
        QTimer::singleShot(0, [] {
            recorder.reset();
            QCoreApplication::exit(0);
        });
    };
    recorder->start();
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, [input] {
        char buf[256];
        // No terminal (stdin closed): only the panel or --seconds stop.
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0) return input->setEnabled(false);
        if (recorder) recorder->finish();
    });
    if (seconds > 0) QTimer::singleShot(seconds * 1000, [] {
        if (recorder) recorder->finish();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::optional<QRect> area;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--seconds") seconds = args[i + 1].toInt();
        if (args[i] == "--area") {
            const QStringList v = args[i + 1].split(',');
            if (v.size() == 4) area = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        }
    }
    if (area) {
        const platform::Screen s = platform::screenService().mainScreen();
        startRecording(capture::Region(s, platform::toGlobal(QRectF(*area), platform::screenService().primaryDesktopRect())));
    } else {
        picker = capture::RegionPicker::create();
        picker->pick([](std::optional<capture::Region> region) {
            picker.reset();
            if (!region) {
                std::printf("cancelled\n");
                QCoreApplication::exit(0);
                return;
            }
            startRecording(*region);
        });
    }
    return app.exec();
}
