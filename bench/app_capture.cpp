// The running application as the user times it, beside its peers on the same
// screen: from the full-screen key press (XTest) to the PNG complete in the
// save folder, against scrot and maim writing the same screen; from process
// start to the tray icon shown; and CPU, wake-ups and memory while idle.
// Needs an X display (1920 × 1080) with a window manager, e.g. the one
// scripts/test.sh starts; the peers come from scripts/install-bench-peers.sh.
//   build/bench/bench_app_capture [runs]
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/e2e/running_app.h"
#include "capture_scene.h"
#include "support/wait.h"

namespace {

using bench::Desktop;
using bench::median;
using bench::timePeer;

// Waits until a file is closed after writing in `dir`; its path, or empty on timeout.
QString waitClosed(int fd, const QString& dir, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    alignas(inotify_event) char buf[4096];
    while (t.elapsed() < timeoutMs) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n;) {
            auto* e = reinterpret_cast<inotify_event*>(buf + i);
            if ((e->mask & IN_CLOSE_WRITE) && e->len) {
                const QString name = QString::fromUtf8(e->name);
                if (name.endsWith(".png")) return dir + "/" + name;
            }
            i += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return {};
}

struct ProcStat {
    double cpuSeconds = 0;
    long switches = 0;
    long rssKb = 0;
};

ProcStat procStat(qint64 pid) {
    ProcStat s;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromLatin1(stat.readAll());
        const QStringList f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13) s.cpuSeconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile st(QString("/proc/%1/task/%2/status").arg(pid).arg(task));
        if (!st.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& l : st.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches:") || l.startsWith("nonvoluntary_ctxt_switches:"))
                s.switches += l.split(':')[1].trimmed().toLong();
    }
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:")) s.rssKb = l.mid(6).trimmed().split(' ')[0].toLong();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_app_capture needs an X display\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    Desktop desktop;
    bench::coverScreen(desktop);
    e2e::Desk desk;
    desk.moveTo({1900, 1060});

    std::printf("Full-screen capture of a 1920x1080 desktop, %d runs, median (ms) and file size\n", runs);
    QTemporaryDir peersDir;
    for (const auto& [name, args] : std::vector<std::pair<QString, QStringList>>{
             {"scrot", {"-o", "-z", peersDir.path() + "/scrot.png"}}, {"maim", {peersDir.path() + "/maim.png"}}}) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (exe.isEmpty()) {
            std::printf("  %-22s not installed (scripts/install-bench-peers.sh)\n", qPrintable(name));
            continue;
        }
        std::vector<double> times;
        qint64 size = 0;
        for (int i = 0; i < runs; ++i) {
            auto [ms, bytes] = timePeer(exe, args, args.last());
            if (ms >= 0) times.push_back(ms), size = bytes;
        }
        std::printf("  %-22s %7.1f ms  %8lld bytes\n", qPrintable(name + " (start to exit)"), median(times), size);
    }

    e2e::RunningApp app;
    QElapsedTimer launch;
    launch.start();
    if (!app.start()) {
        std::fprintf(stderr, "kirune-shot did not start\n");
        return 1;
    }
    const double toReady = launch.nsecsElapsed() / 1e6;

    // Idle: after the launch has settled (the recognition warm-up included).
    testsupport::pump(10000);
    const ProcStat a = procStat(app.pid());
    testsupport::pump(10000);
    const ProcStat b = procStat(app.pid());
    const QString idle = QString::asprintf(
        "Idle after launch, over 10 s: CPU %.3f s, %ld context switches (all threads), %.1f MB resident\n",
        b.cpuSeconds - a.cpuSeconds, b.switches - a.switches, b.rssKb / 1024.0);

    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, QFile::encodeName(app.saveDir()).constData(), IN_CLOSE_WRITE);
    std::vector<double> ours;
    qint64 ourSize = 0;
    for (int i = 0; i < runs; ++i) {
        testsupport::pump(600);  // the previous capture's delivery is over
        QElapsedTimer t;
        t.start();
        desk.tap(20, 0x0300);  // ⇧⌘3: Ctrl+Shift+3
        const QString file = waitClosed(fd, app.saveDir(), 10000);
        if (file.isEmpty()) continue;
        ours.push_back(t.nsecsElapsed() / 1e6);
        ourSize = QFileInfo(file).size();
        QFile::remove(file);
    }
    close(fd);
    std::printf("  %-22s %7.1f ms  %8lld bytes\n", "kirune-shot (key to PNG)", median(ours), ourSize);
    std::printf("%s", qPrintable(idle));
    testsupport::pump(9000);  // the preview has closed
    std::printf("Resident after those %d captures: %.1f MB\n", runs, procStat(app.pid()).rssKb / 1024.0);
    app.stop();

    std::printf("Process start to launch done (commands on the bus): %.0f ms (one start, trayless)\n", toReady);
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty()) {
        std::printf("Process start to tray icon: trayer not installed\n");
        return 0;
    }
    QProcess tray;
    tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28"});
    tray.waitForStarted();
    testsupport::pump(1500);
    std::vector<double> toIcon;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        e2e::RunningApp shown;
        QElapsedTimer t;
        t.start();
        shown.process().start();
        shown.process().waitForStarted();
        const bool ok = testsupport::waitUntil(
            [&] {
                for (const e2e::XWindow& w : shown.viewableWindows())
                    if (w.rect.width() <= 48 && w.rect.height() <= 48 && w.rect.top() < 40) return true;
                return false;
            },
            10000);
        if (ok) toIcon.push_back(t.nsecsElapsed() / 1e6);
        shown.stop();
    }
    std::printf("Process start to tray icon shown (XEmbed tray), median of %zu: %.0f ms\n", toIcon.size(), median(toIcon));
    tray.terminate();
    tray.waitForFinished(5000);
    return 0;
}
