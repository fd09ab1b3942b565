// Developer program, not a benchmark: opens the area picker (Return takes
// the screen under the mouse, Space switches to window picking, or start
// with "window"), captures what was picked and saves it through output::output().
// Prints the file written, or why nothing was.
#include <QApplication>
#include <cstdio>

#include "capture/capture_window.h"
#include "capture/capturer.h"
#include "capture/region_picker.h"
#include "capture/window_picker.h"
#include "output/output.h"
#include "platform/backends.h"
#include "platform/compositor.h"

namespace {

std::shared_ptr<capture::RegionPicker> regionPicker;
std::shared_ptr<capture::WindowPicker> windowPicker;

void finish(const char* what) {
    std::printf("%s\n", what);
    QCoreApplication::exit(0);
}

void save(std::optional<QImage> img, const QString& kind, double scale) {
    if (!img) return finish("capture failed");
    output::output(*img, kind, scale, [](std::optional<QString> path) {
        finish(path ? qPrintable("saved " + *path) : "not saved");
    });
}

void pickWindow() {
    windowPicker = capture::WindowPicker::create();
    windowPicker->pick([](std::optional<uint32_t> id) {
        windowPicker.reset();
        if (!id) return finish("cancelled");
        capture::captureWindow(*id, [](std::optional<QImage> img, double scale) { save(img, "ウィンドウ", scale); });
    });
}

void pickArea() {
    regionPicker = capture::RegionPicker::create();
    regionPicker->enterTakesScreen = true;
    regionPicker->onSpace = [] {
        regionPicker.reset();
        pickWindow();
    };
    regionPicker->pick([](std::optional<capture::Region> region) {
        regionPicker.reset();
        if (!region) return finish("cancelled");
        std::printf("region %g,%g %gx%g\n", region->rect.x(), region->rect.y(), region->rect.width(),
                    region->rect.height());
        auto capturer = capture::Capturer::create(*region);
        capturer->prepare([capturer](std::optional<platform::CaptureError> error) {
            if (error) return finish(qPrintable("prepare failed: " + error->message));
            capturer->shot([capturer](std::optional<QImage> img) { save(img, "スクショ", capturer->region().scale()); });
        });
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
    // Translucent over the live screen with a compositing manager, else over a still of it.
    std::printf("compositing manager: %s\n", platform::compositing() ? "yes" : "no");
    std::fflush(stdout);
    if (argc > 1 && QString(argv[1]) == "window") pickWindow();
    else pickArea();
    return app.exec();
}
