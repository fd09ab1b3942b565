// A program that hands a large picture to output() and quits its event loop
// at once, while the picture is still being encoded. Argument: the home to
// save under. Exit status 0 when main returned normally.
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <random>

#include "output/output.h"
#include "output/save_folder.h"
#include "platform/fake/fake_services.h"
#include "platform/settings_store.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::setSettings(std::make_shared<platform::MemorySettings>());
    platform::setClipboard(std::make_shared<platform::fake::FakeClipboard>());
    SaveFolder::setHomeForTesting(QString::fromLocal8Bit(argv[1]));
    // Noise compresses slowly: the encoding outlasts the event loop.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) row[x] = random() | 0xff000000u;
    }
    output::output(picture, "スクショ", 1.0, [](std::optional<QString>) {});
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
