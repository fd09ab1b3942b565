// Still captures on a private headless sway: our screencopy grab, and grab plus our PNG file,
// beside grim (the wlroots desktops' own screenshot program) writing PNG and, for the capture
// alone, PPM, in the same run on the same screens. Medians of N runs after a warm-up; our PNG's
// bytes beside grim's; whether the pixels are grim's.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/png_writer.h"
#include "platform/wayland/screencopy.h"
#include "support/wayland_session.h"

namespace {

constexpr int kRuns = 15;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void measure(const char* screen, const testsupport::WaylandSession& session, platform::wayland::Screencopy& copy) {
    QTemporaryDir dir;
    const QString grimPng = dir.filePath("grim.png"), grimPpm = dir.filePath("grim.ppm");
    std::vector<double> grab, grabPng, grim, grimPpmMs;
    QByteArray ours;
    QImage picture;
    for (int i = 0; i <= kRuns; ++i) {
        QString why;
        // Grabs run off the GUI thread in the product.
        std::optional<QImage> shot;
        const double g = timeMs([&] { std::thread([&] { shot = copy.grab("HEADLESS-1", {}, false, &why); }).join(); });
        if (!shot) {
            std::printf("grab failed: %s\n", qPrintable(why));
            return;
        }
        const double p = g + timeMs([&] { ours = platform::image::writeStripedPng(*shot, std::nullopt).value_or(QByteArray()); });
        picture = *shot;
        const double gp = timeMs([&] { session.run("grim", {"-o", "HEADLESS-1", grimPng}); });
        const double gm = timeMs([&] { session.run("grim", {"-t", "ppm", "-o", "HEADLESS-1", grimPpm}); });
        if (i == 0) continue;  // warm-up
        grab.push_back(g);
        grabPng.push_back(p);
        grim.push_back(gp);
        grimPpmMs.push_back(gm);
    }
    const bool same = QImage(grimPng).convertToFormat(QImage::Format_RGB32) == picture.convertToFormat(QImage::Format_RGB32);
    std::printf("%-10s ours: grab %6.1f ms, grab+PNG %6.1f ms, %8lld bytes | grim: PNG %6.1f ms, %8lld bytes, PPM %6.1f ms | "
                "pixels %s\n",
                screen, median(grab), median(grabPng), qint64(ours.size()), median(grim), QFile(grimPng).size(),
                median(grimPpmMs), same ? "equal" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString why;
    testsupport::WaylandSession* session = testsupport::WaylandSession::sway(&why);
    if (!session) {
        std::printf("no headless sway: %s\n", qPrintable(why));
        return 1;
    }
    auto copy = platform::wayland::Screencopy::connect(&why);
    if (!copy) {
        std::printf("no screencopy: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("1920x1080 headless sway (pixman), median of %d runs\n", kRuns);
    measure("flat", *session, *copy);
    auto window = session->startWindow("pattern");
    if (!window) {
        std::printf("the pattern window did not show\n");
        return 1;
    }
    QThread::msleep(500);  // its first frames settle; a benchmark, not a test
    measure("gradient", *session, *copy);
    window->kill();
    window->waitForFinished(5000);
    return 0;
}
