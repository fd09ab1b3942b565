// The running application as the user times it, beside its peers on the same
// screen: from the full-screen key press (XTest) to the PNG complete in the
// save folder, against scrot, maim, import and flameshot writing the same
// screen, in turn, on a desktop of windows and on a photograph (wall, CPU,
// bytes; `taskset -c 0,1` for two cores); from process start to the tray
// icon shown; and CPU, wake-ups and memory while idle.
// Needs an X display (1920 × 1080) with a window manager, e.g. the one
// scripts/test.sh starts; the peers come from scripts/install-bench-peers.sh.
//   build/bench/bench_app_capture [runs]
#include <poll.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
#include "saved_png.h"
#include "support/wait.h"

namespace {

using bench::Desktop;
using bench::median;
using bench::timePeer;
using bench::waitClosed;

// One reading of a process. CPU time and switches are running totals, so callers subtract two
// readings; `rssKb` is the resident size at that moment and is used as it stands. A value that
// can't be read stays 0.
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
        // The process name sits in parentheses and may hold spaces or `)`, so splitting starts two
        // characters past the last `)`. That makes f[0] the state, the third field of the line,
        // and f[11] and f[12] the 14th and 15th: user and system time in clock ticks. At 100 ticks
        // per second, 12 + 3 ticks give 0.15 s.
        const QStringList f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13) s.cpuSeconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    // The process's own status file counts switches for the main thread alone, so each thread's
    // file is read and summed. A thread may end between the listing and the open; it is then
    // skipped.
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
    // Must precede the QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    // At least one run: "0" or a word that atoi reads as 0 becomes 1, and no argument means 10.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    Desktop desktop;
    bench::coverScreen(desktop);
    e2e::Desk desk;
    desk.moveTo({1900, 1060});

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
    // Two readings 10 s apart, so the launch's own CPU time and switches cancel out. Only the
    // memory figure comes from the second reading alone.
    const ProcStat a = procStat(app.pid());
    testsupport::pump(10000);
    const ProcStat b = procStat(app.pid());
    const QString idle = QString::asprintf(
        "Idle after launch, over 10 s: CPU %.3f s, %ld context switches (all threads), %.1f MB resident\n",
        b.cpuSeconds - a.cpuSeconds, b.switches - a.switches, b.rssKb / 1024.0);

    // The peers as the user's key binding would start them, and ours by its
    // key, in turn on each screen: wall ms, CPU ms (the peer's whole process;
    // our application's over the capture) and bytes.
    QTemporaryDir peersDir;
    // One row of the table. An empty `exe` marks our own application, which is driven by its key
    // instead of being started. For a peer the last argument must be the output file, because
    // `peer` looks there for the result.
    struct Contender {
        QString name, exe;
        QStringList args;
        std::vector<double> ms, cpu;
        qint64 bytes = 0;
    };
    std::vector<Contender> all;
    for (const auto& [name, args] : std::vector<std::pair<QString, QStringList>>{
             {"scrot", {"-o", "-z", peersDir.path() + "/scrot.png"}},
             {"maim", {"--hidecursor", peersDir.path() + "/maim.png"}},
             {"import", {"-window", "root", peersDir.path() + "/import.png"}},
             {"flameshot", {"full", "-p", peersDir.path() + "/flameshot.png"}}}) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (exe.isEmpty()) std::printf("  %-22s not installed (scripts/install-bench-peers.sh)\n", qPrintable(name));
        else all.push_back({name, exe, args, {}, {}, 0});
    }
    all.push_back({"kirune-shot (key to PNG)", {}, {}, {}, {}, 0});
    // IN_CLOSE_WRITE fires when a writer closes the file, not when the file appears, so the clock
    // runs until the PNG is complete. One watch serves all the runs.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, QFile::encodeName(app.saveDir()).constData(), IN_CLOSE_WRITE);
    // One capture by our application, already running. A run that yields no file within 10 s adds
    // no sample, so the medians then rest on fewer runs.
    auto ours = [&](Contender& c) {
        testsupport::pump(600);  // the previous capture's delivery is over
        const double cpu0 = procStat(app.pid()).cpuSeconds;
        QElapsedTimer t;
        t.start();
        desk.tap(20, 0x0300);  // Ctrl+Shift+3
        const QString file = waitClosed(fd, app.saveDir(), 10000);
        if (file.isEmpty()) return;
        // Wall time is taken before the pause below, which only lets the CPU total catch up. CPU
        // comes from clock ticks, so at 100 per second it moves in steps of 10 ms.
        c.ms.push_back(t.nsecsElapsed() / 1e6);
        testsupport::pump(300);  // the encoder's threads have been counted
        c.cpu.push_back((procStat(app.pid()).cpuSeconds - cpu0) * 1e3);
        c.bytes = QFileInfo(file).size();
        QFile::remove(file);
    };
    // RUSAGE_CHILDREN covers only children that have ended and been waited for. timePeer does that
    // waiting, so the difference across the call is the peer's CPU; another child reaped in
    // between would be added to it.
    auto peer = [&](Contender& c) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        auto [ms, bytes] = timePeer(c.exe, c.args, c.args.last());
        getrusage(RUSAGE_CHILDREN, &after);
        // A negative time means the peer exited with an error; its run is left out of both lists,
        // which keeps them in step.
        if (ms < 0) return;
        // User plus system time in milliseconds: 0.12 s and 0.03 s arrive as 120000 and 30000 µs
        // and give 150.
        auto total = [](const rusage& u) {
            return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
        };
        c.ms.push_back(ms);
        c.cpu.push_back(total(after) - total(before));
        c.bytes = bytes;
    };
    QLabel photo;
    photo.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    photo.setGeometry(0, 0, 1920, 1080);
    const QImage dune("/usr/share/backgrounds/mate/nature/Dune.jpg");  // scripts/install-bench-peers.sh
    for (const char* screen : {"a desktop of windows", "a photograph"}) {
        if (std::string(screen) == "a photograph") {
            // The image is null when the file is absent or unreadable; the photograph round is
            // then left out and the program carries on with the memory and start-up figures.
            if (dune.isNull()) break;
            // Expanding fills the screen in both directions and lets the longer one overflow: a
            // 4000 × 3000 picture becomes 1920 × 1440, leaving no bare strip that would compress
            // better than a photograph.
            photo.setPixmap(QPixmap::fromImage(dune.scaled(1920, 1080, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
            photo.show();
            testsupport::waitUntil([&] { return photo.windowHandle() && photo.windowHandle()->isExposed(); });
            testsupport::pump(800);
        }
        // The samples start afresh for each screen, so the two tables don't mix.
        for (Contender& c : all) c.ms.clear(), c.cpu.clear();
        // Each round runs every contender once, so a machine that slows down midway slows them
        // all, instead of only those whose block of runs came late.
        for (int i = 0; i < runs; ++i)
            for (Contender& c : all) c.exe.isEmpty() ? ours(c) : peer(c);
        std::printf("Full-screen capture of %s at 1920x1080, %d runs in turn: wall ms min median, CPU ms min median, bytes\n",
                    screen, runs);
        for (const Contender& c : all) {
            // 0 for no samples, as `median` returns, so a contender whose runs all failed still
            // prints a row, with zeros.
            auto lo = [](std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
            std::printf("  %-26s %7.1f %7.1f   %7.1f %7.1f   %9lld\n", qPrintable(c.name), lo(c.ms), median(c.ms), lo(c.cpu),
                        median(c.cpu), (long long)c.bytes);
        }
    }
    photo.hide();
    close(fd);
    // Measured before the captures but printed after the tables.
    std::printf("%s", qPrintable(idle));
    testsupport::pump(9000);  // the preview has closed
    std::printf("Resident after those %d captures: %.1f MB\n", 2 * runs, procStat(app.pid()).rssKb / 1024.0);
    app.stop();

    std::printf("Process start to launch done (commands on the bus): %.0f ms (one start, trayless)\n", toReady);
    const QString trayer = QStandardPaths::findExecutable("trayer");
    // The capture figures are already printed by now, so a missing tray ends the program with
    // success.
    if (trayer.isEmpty()) {
        std::printf("Process start to tray icon: trayer not installed\n");
        return 0;
    }
    // Started only after the first instance has stopped, which is why the launch time above is a
    // trayless one.
    QProcess tray;
    tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28"});
    tray.waitForStarted();
    testsupport::pump(1500);
    std::vector<double> toIcon;
    // Five starts at most, each a new process stopped before the next begins. The clock covers the
    // process start itself and ends at the icon.
    for (int i = 0; i < std::min(runs, 5); ++i) {
        e2e::RunningApp shown;
        QElapsedTimer t;
        t.start();
        shown.process().start();
        shown.process().waitForStarted();
        const bool ok = testsupport::waitUntil(
            [&] {
                // The icon is known by its shape and place: at most 48 × 48 and starting above y =
                // 40, where the 28-pixel tray lies along the top edge. A 24 × 24 window at y = 2
                // counts; a 300 × 200 one doesn't.
                for (const e2e::XWindow& w : shown.viewableWindows())
                    if (w.rect.width() <= 48 && w.rect.height() <= 48 && w.rect.top() < 40) return true;
                return false;
            },
            10000);
        // A start whose icon never showed within 10 s is dropped; the printed count tells how many
        // remain.
        if (ok) toIcon.push_back(t.nsecsElapsed() / 1e6);
        shown.stop();
    }
    std::printf("Process start to tray icon shown (XEmbed tray), median of %zu: %.0f ms\n", toIcon.size(), median(toIcon));
    tray.terminate();
    tray.waitForFinished(5000);
    return 0;
}
