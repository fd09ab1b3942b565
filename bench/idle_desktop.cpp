// What the idle application costs the rest of the desktop: the X server's
// CPU while a terminal scrolls a few lines at a time, 30 times a second
// (the way a page scrolls under a wheel), with our application started
// and left idle beside it against no application, in turn, several rounds.
// Also our resident memory (RSS and PSS): idle, after 20 captures, a
// recording and a text recognition by the command line through the running
// copy, and once the recognition models' idle minute has passed; beside
// Flameshot's daemon idle, in the same run. Needs an
// X display with a window manager (scripts/run.sh prints a private one) and
// xterm (scripts/install-bench-peers.sh).
//   build/bench/bench_idle_desktop [rounds] [seconds]
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QTemporaryDir>

#include "app/e2e/running_app.h"
#include "support/wait.h"

namespace {

// The process listening on the display's socket: the X server.
qint64 serverPid() {
    QString display = qEnvironmentVariable("DISPLAY");
    const QString number = display.mid(display.indexOf(':') + 1).section('.', 0, 0);
    const QString path = "/tmp/.X11-unix/X" + number;
    QFile unix("/proc/net/unix");
    if (!unix.open(QIODevice::ReadOnly)) return 0;
    std::vector<QString> inodes;
    for (const QByteArray& line : unix.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && (f[7] == path.toLatin1() || f[7] == "@" + path.toLatin1()) && f[5] == "01")
            inodes.push_back(QString("socket:[%1]").arg(QString::fromLatin1(f[6])));
    }
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (!pid.toLongLong()) continue;
        QDir fds("/proc/" + pid + "/fd");
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        {
            char target[64] = {};
            const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
            if (n > 0 && std::find(inodes.begin(), inodes.end(), QString::fromLatin1(target, int(n))) != inodes.end())
                return pid.toLongLong();
        }
    }
    return 0;
}

double cpuSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QString line = QString::fromLatin1(stat.readAll());
    const QStringList f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 13 ? (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// Resident and proportional set sizes in MB.
std::pair<double, double> memory(qint64 pid) {
    QFile f(QString("/proc/%1/smaps_rollup").arg(pid));
    double rss = 0, pss = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n')) {
            if (l.startsWith("Rss:")) rss = l.mid(4).trimmed().split(' ')[0].toDouble() / 1024;
            if (l.startsWith("Pss:")) pss = l.mid(4).trimmed().split(' ')[0].toDouble() / 1024;
        }
    return {rss, pss};
}

// The server's CPU, in cores, over `seconds`.
double serverCores(qint64 server, int seconds) {
    const double a = cpuSeconds(server);
    QElapsedTimer t;
    t.start();
    testsupport::pump(seconds * 1000);
    return (cpuSeconds(server) - a) / (t.nsecsElapsed() / 1e9);
}

// One command through the running copy, to its exit.
bool command(const e2e::RunningApp& app, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(app.environment());
    p.start(KIRUNE_SHOT_BIN, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void printMemory(const char* when, std::pair<double, double> m) {
    std::printf("  %-52s %6.1f MB resident  %6.1f MB proportional\n", when, m.first, m.second);
}

// Our memory through a day's use; false when a command failed.
bool memoryThroughUse() {
    e2e::RunningApp app;
    if (!app.start()) return false;
    testsupport::pump(12000);
    std::printf("Memory of kirune-shot (commands by its command line through the running copy)\n");
    printMemory("idle after launch", memory(app.pid()));
    QTemporaryDir out;
    for (int i = 0; i < 20; ++i)
        if (!command(app, {"screen", "-o", out.filePath("shot.png"), "--no-preview"})) return false;
    testsupport::pump(3000);
    printMemory("after 20 full-screen captures", memory(app.pid()));
    // The first call returns when the second stops the recording.
    QProcess recording;
    recording.setProcessEnvironment(app.environment());
    recording.start(KIRUNE_SHOT_BIN, {"record", "--region", "0,0,1280,720", "-o", out.filePath("movie.mp4"), "--no-preview"});
    testsupport::pump(5000);
    if (!command(app, {"record"}) || !recording.waitForFinished(60000) || recording.exitCode() != 0) return false;
    testsupport::pump(3000);
    printMemory("and after a 5 s recording of 1280x720", memory(app.pid()));
    if (!command(app, {"text", "--region", "0,0,1600,900", "-o", out.filePath("text.txt")})) return false;
    testsupport::pump(1000);
    printMemory("and after a text recognition of 1600x900", memory(app.pid()));
    testsupport::pump(65000);
    printMemory("and once the models' idle minute has passed", memory(app.pid()));
    app.stop();
    return true;
}

// Flameshot's tray daemon idle, as its users run it.
void flameshotIdle() {
    if (QStandardPaths::findExecutable("flameshot").isEmpty()) {
        std::printf("  %-52s not installed (scripts/install-bench-peers.sh)\n", "flameshot daemon idle");
        return;
    }
    QTemporaryDir home;
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    daemon.setProcessEnvironment(env);
    daemon.start("flameshot", {});
    if (!daemon.waitForStarted()) return;
    testsupport::pump(12000);
    printMemory("flameshot daemon idle after launch", memory(daemon.processId()));
    daemon.terminate();
    if (!daemon.waitForFinished(5000)) daemon.kill();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_idle_desktop needs an X display\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 4;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const qint64 server = serverPid();
    if (!server) {
        std::fprintf(stderr, "bench_idle_desktop: cannot find the X server's process (it must run on this machine)\n");
        return 2;
    }
    if (QStandardPaths::findExecutable("xterm").isEmpty()) {
        std::fprintf(stderr, "bench_idle_desktop: xterm not installed (scripts/install-bench-peers.sh)\n");
        return 2;
    }
    QProcess term;
    term.start("xterm", {"-geometry", "200x60+0+0", "-fa", "DejaVu Sans Mono", "-fs", "10", "-e", "sh", "-c",
                         "while :; do ls -l --color=always /usr/bin | head -4; sleep 0.03; done"});
    term.waitForStarted();
    testsupport::pump(2000);

    std::vector<double> without, with, ratio;
    std::pair<double, double> idleMemory;
    for (int r = 0; r < rounds; ++r) {
        without.push_back(serverCores(server, seconds));
        e2e::RunningApp app;
        if (!app.start()) {
            std::fprintf(stderr, "kirune-shot did not start\n");
            return 1;
        }
        testsupport::pump(12000);  // the launch has settled, its toast (no tray here) gone
        with.push_back(serverCores(server, seconds));
        ratio.push_back(with.back() / without.back());
        idleMemory = memory(app.pid());
        app.stop();
    }
    std::printf("X server CPU (cores) while a terminal scrolls, %d rounds of %d s in turn: min median\n", rounds, seconds);
    std::printf("  no application                 %.3f %.3f\n", *std::min_element(without.begin(), without.end()), median(without));
    std::printf("  kirune-shot idle beside it     %.3f %.3f   %.2fx (median of the rounds' ratios)\n",
                *std::min_element(with.begin(), with.end()), median(with), median(ratio));
    std::printf("kirune-shot idle after launch: %.1f MB resident, %.1f MB proportional\n", idleMemory.first,
                idleMemory.second);
    // The terminal stays: the recognition reads its text.
    const bool used = memoryThroughUse();
    term.terminate();
    term.waitForFinished(3000);
    flameshotIdle();
    if (!used) {
        std::fprintf(stderr, "a command of kirune-shot failed\n");
        return 1;
    }
    return 0;
}
