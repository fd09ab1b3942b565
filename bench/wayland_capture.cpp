// The running application on a private headless sway, as the user times it,
// beside the compositor's own tool in the same run: from the full-screen key
// (a virtual keyboard, through sway's binding) to the PNG complete in the
// save folder, against grim writing the same screen to a PNG file (process
// start to exit), interleaved; the files' sizes beside each other. The screen
// shows a desktop-like picture and, in a second round, a photo-like one.
// With --gnome, on a private headless GNOME instead: from the command GNOME's
// shortcut runs (what its key starts) to the PNG complete, against the
// desktop portal's own screenshot (call to picture in hand), interleaved.
//   build/bench/bench_wayland_capture [runs] [--gnome]
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/wayland/wayland_app.h"
#include "capture_scene.h"
#include "saved_png.h"
#include "platform/wayland/desktop_session.h"
#include "platform/wayland/portal_screenshot.h"
#include "support/wait.h"
#include "support/wayland_session.h"

namespace {

using bench::median;
using bench::waitClosed;

QImage desktopPicture() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(38, 70, 120));
    sky.setColorAt(1, QColor(170, 110, 150));
    p.fillRect(img.rect(), sky);
    p.fillRect(QRect(80, 80, 900, 700), QColor(250, 250, 250));
    p.fillRect(QRect(1000, 200, 800, 760), Qt::white);
    p.setPen(QColor(30, 30, 40));
    p.setFont(QFont("DejaVu Sans Mono", 11));
    for (int i = 0; i < 38; ++i) p.drawText(100, 110 + i * 17, QStringLiteral("%1  auto shot = capture(region); // 保存").arg(i + 1, 3));
    p.setFont(QFont("Noto Sans CJK JP", 13));
    for (int i = 0; i < 30; ++i)
        p.drawText(1030, 240 + i * 24, "範囲を選んでドラッグすると、その部分が PNG として保存されます。");
    return img;
}

QImage photoPicture() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(33);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int base = (x * 255 / 1920 + y * 255 / 1080) / 2;
            auto n = [&] { return std::clamp(base + int(rng.bounded(48)) - 24, 0, 255); };
            line[x] = qRgb(n(), std::clamp(n() - 30, 0, 255), std::clamp(255 - n(), 0, 255));
        }
    }
    return img;
}

double minimum(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int onGnome(int runs) {
    if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) {
        std::printf("no headless GNOME: %s\n", qPrintable(why));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    wl::App app(env, {{"desktopShortcutsConsent", true}});
    if (!app.start()) {
        std::printf("kirune-shot did not start\n");
        return 1;
    }
    // The command GNOME runs on the full-screen key, as our keys were written into its settings.
    const QString command = QStringLiteral(
        "dbus-send --session --type=method_call --dest=com.kirune.shot /com/kirune/shot/keys "
        "com.kirune.shot.Keys.Press uint32:1263685189 uint32:2");
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, QFile::encodeName(app.saveDir()).constData(), IN_CLOSE_WRITE);
    std::vector<double> ours, portal;
    qint64 ourSize = 0;
    for (int i = 0; i < runs; ++i) {
        testsupport::pump(300);
        QElapsedTimer t;
        t.start();
        QProcess::execute("sh", {"-c", command});
        const QString file = waitClosed(fd, app.saveDir(), 15000);
        if (!file.isEmpty()) {
            ours.push_back(t.nsecsElapsed() / 1e6);
            ourSize = QFileInfo(file).size();
            QFile::remove(file);
        }
        testsupport::pump(9500);  // the preview (8 s) has gone: both see the same screen
        bool got = false;
        QElapsedTimer tp;
        tp.start();
        platform::wayland::PortalScreenshot::take([&](std::optional<QImage> img, QString) { got = img.has_value(); });
        if (testsupport::waitUntil([&] { return got; }, 15000)) portal.push_back(tp.nsecsElapsed() / 1e6);
    }
    close(fd);
    std::printf("Headless GNOME 43 (1920×1080), %d runs interleaved, median (min)\n", runs);
    std::printf("  kirune-shot (key's command → PNG) %7.1f ms (%6.1f)  %9lld bytes\n", median(ours), minimum(ours), ourSize);
    std::printf("  portal Screenshot (call → picture) %6.1f ms (%6.1f)\n", median(portal), minimum(portal));
    return 0;
}

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const int runs = argc > 1 && argv[1][0] != '-' ? std::max(1, atoi(argv[1])) : 9;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--gnome") return onGnome(runs);
    QString why;
    testsupport::WaylandSession* session = testsupport::WaylandSession::sway(&why, false);
    if (!session) {
        std::printf("no headless sway: %s\n", qPrintable(why));
        return 1;
    }
    wl::Desk desk(session);
    wl::App app(session->environment());
    if (!app.start()) {
        std::printf("kirune-shot did not start\n");
        return 1;
    }
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, QFile::encodeName(app.saveDir()).constData(), IN_CLOSE_WRITE);
    const QString grimOut = app.home() + "/grim.png";

    std::printf("Key press → PNG complete on headless sway (1920×1080, pixman), %d runs interleaved, median (min)\n", runs);
    for (auto [name, picture] : {std::pair{"desktop", desktopPicture()}, std::pair{"photo", photoPicture()}}) {
        const QString bg = app.home() + "/bg-" + name + ".png";
        picture.save(bg);
        desk.sway("output HEADLESS-1 bg " + bg + " stretch");
        QString differ;
        testsupport::waitUntil([&] { return wl::samePixels(desk.grab(), picture, &differ); }, 20000);
        std::vector<double> ours, grim;
        qint64 ourSize = 0, grimSize = 0;
        for (int i = 0; i < runs; ++i) {
            testsupport::pump(300);
            QElapsedTimer t;
            t.start();
            desk.chord({"ctrl", "shift"}, "3");
            const QString file = waitClosed(fd, app.saveDir(), 10000);
            if (!file.isEmpty()) {
                ours.push_back(t.nsecsElapsed() / 1e6);
                ourSize = QFileInfo(file).size();
                QFile::remove(file);
            }
            // Let the preview go before the peer's turn, so that both see the same screen.
            testsupport::waitUntil([&] { return desk.views(app.pid()).empty(); }, 15000);
            QFile::remove(grimOut);
            QProcess g;
            g.setProcessEnvironment(session->environment());
            QElapsedTimer tg;
            tg.start();
            g.start("grim", {grimOut});
            g.waitForFinished(20000);
            if (g.exitCode() == 0) {
                grim.push_back(tg.nsecsElapsed() / 1e6);
                grimSize = QFileInfo(grimOut).size();
            }
        }
        std::printf("  %-8s kirune-shot (key → PNG) %7.1f ms (%6.1f)  %9lld bytes\n", name, median(ours), minimum(ours),
                    ourSize);
        std::printf("  %-8s grim (start → exit)     %7.1f ms (%6.1f)  %9lld bytes\n", name, median(grim), minimum(grim),
                    grimSize);
    }
    close(fd);
    return 0;
}
