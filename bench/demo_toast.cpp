// Developer program: shows a toast on the display, then captures the whole
// screen twice through the real backend — once with our own windows (to
// look at the toast) written to the path given, once without them through
// output::output() into the save folder. Prints both paths.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "capture/capturer.h"
#include "kit/toast.h"
#include "output/output.h"
#include "platform/backends.h"
#include "platform/image.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const QString withToast = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/toast.png";
    const QString message = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("12文字をコピー");
    Toast::show(message, "doc.on.clipboard");
    const platform::Screen screen = platform::screenService().mainScreen();
    auto shoot = [screen](bool includeSelf, std::function<void(QImage)> then) {
        auto c = capture::Capturer::create(capture::Region(screen, screen.frame));
        c->includeSelf = includeSelf;
        c->prepare([c, then](auto error) {
            if (error) return QApplication::exit(1);
            c->shot([then](std::optional<QImage> img) {
                if (!img) return QApplication::exit(1);
                then(*img);
            });
        });
    };
    QTimer::singleShot(600, [&] {
        shoot(true, [&](QImage img) {
            auto png = platform::image::encodePng(img, 72);
            QFile f(withToast);
            if (png && f.open(QIODevice::WriteOnly)) f.write(*png);
            std::printf("with our windows: %s\n", qPrintable(withToast));
            shoot(false, [&](QImage img) {
                output::output(img, "スクショ", screen.scale, [](std::optional<QString> path) {
                    std::printf("without them, saved: %s\n", path ? qPrintable(*path) : "(nothing written)");
                    QApplication::exit(path ? 0 : 1);
                });
            });
        });
    });
    return app.exec();
}
