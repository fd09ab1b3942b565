// Recording on a private headless sway (1920×1080 output at 30 Hz, as the tests' session sets it):
// the running application recording an area through its keys, beside wf-recorder (the wlroots
// desktops' own recorder) recording the same area with the same encoder (libx264, our preset,
// options and bit rate), one after the other in the same run. The area shows the tests' pattern
// with a square of it moving 4 pixels a frame; a second round records the same screen still.
// Per recorder: CPU seconds per second of the recorder's process (and the compositor's) over the
// measured window, frames in the file and their rate, and the luma PSNR of the still part of
// the area against the pattern it shows.
//   build/bench/bench_wayland_record [--seconds N]
// Under `taskset -c 0,1` everything (sway, the recorders) shares two cores.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/wayland/wayland_app.h"
#include "record/encoder_settings.h"
#include "record/movie_frames.h"
#include "support/wait.h"
#include "support/wayland/wl_pattern.h"
#include "support/wayland_session.h"

namespace {

using testsupport::waitUntil;

const QRect kArea(320, 120, 1280, 720);     // leaves room for our panel below it
const QRect kMoving(420, 220, 600, 400);    // the square that moves, inside the area

double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The compositor's process: the peer of its IPC socket.
qint64 swayPid(const testsupport::WaylandSession& s) {
    const QByteArray path = QFile::encodeName(s.environment().value("SWAYSOCK"));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ucred peer{};
    socklen_t len = sizeof peer;
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0;
    if (fd >= 0) close(fd);
    return ok ? peer.pid : 0;
}

bool elapse(int ms) {
    QElapsedTimer t;
    t.start();
    return waitUntil([&] { return t.elapsed() >= ms; }, ms + 5000);
}

struct Figures {
    double cpu = 0, compositor = 0;  // seconds per second
    int frames = 0;
    double seconds = 0;
    double psnr = 0;
};

// The luma PSNR of the area's still part (the moving square and the pointer's corner left out).
double stillPsnr(const QImage& frame) {
    static const QImage pattern = testsupport::patternImage(QSize(1920, 1080)).copy(kArea);
    const QRect moving = kMoving.translated(-kArea.topLeft());
    double sum = 0;
    int64_t n = 0;
    auto luma = [](QRgb p) { return 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p); };
    for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) {
            if (moving.contains(x, y)) continue;
            const double d = luma(frame.pixel(x, y)) - luma(pattern.pixel(x, y));
            sum += d * d;
            ++n;
        }
    const double mse = n ? sum / double(n) : 0;
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

void judge(const QString& file, Figures& f) {
    double psnr = 0;
    int judged = 0;
    eachMovieFrame(file, [&](const QImage& frame, double at) {
        ++f.frames;
        f.seconds = at;
        if (frame.size() == kArea.size() && f.frames % 10 == 5) {
            psnr += stillPsnr(frame);
            ++judged;
        }
    });
    f.psnr = judged ? psnr / judged : 0;
}

// The recorder's and the compositor's CPU over `seconds`, from a settled start.
void window(qint64 pid, qint64 sway, int seconds, Figures& f) {
    elapse(1000);  // the encoder set up, the first frames out
    const double a = cpuSeconds(pid), s = cpuSeconds(sway);
    QElapsedTimer t;
    t.start();
    elapse(seconds * 1000);
    const double wall = t.elapsed() / 1000.0;
    f.cpu = (cpuSeconds(pid) - a) / wall;
    f.compositor = (cpuSeconds(sway) - s) / wall;
}

std::optional<Figures> ours(testsupport::WaylandSession& session, wl::Desk& desk, int seconds, bool judgeFile) {
    wl::App app(session.environment());
    if (!app.start()) return std::nullopt;
    desk.chord({"ctrl", "shift"}, "6");
    if (!waitUntil([&] { return desk.focusedView(app.pid()).size() == QSize(1920, 1080); })) return std::nullopt;
    desk.pointer({"drag", QString::number(kArea.left()), QString::number(kArea.top()),
                  QString::number(kArea.right() + 1), QString::number(kArea.bottom() + 1)});
    if (!waitUntil([&] {
            for (const QRect& r : desk.views(app.pid()))
                if (r.width() < 800 && r.height() < 200) return true;
            return false;
        }))
        return std::nullopt;
    desk.pointer({"move", "1919", "1079"});
    Figures f;
    window(app.pid(), swayPid(session), seconds, f);
    desk.chord({"ctrl", "shift"}, "6");
    std::optional<QString> file;
    waitUntil([&] {
        for (const QString& n : QDir(app.saveDir()).entryList({"録画 *.mp4"}, QDir::Files))
            if (QUrl::fromPercentEncoding(desk.run("wl-paste", {"-n", "-t", "text/uri-list"})).contains(n))
                file = app.saveDir() + "/" + n;
        return file.has_value();
    }, 30000);
    if (!file) return std::nullopt;
    if (judgeFile) judge(*file, f);
    return f;
}

std::optional<Figures> wfRecorder(testsupport::WaylandSession& session, wl::Desk& desk, int seconds, bool judgeFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("wf.mp4");
    const auto enc = record::EncoderSettings::forSize(kArea.width(), kArea.height());
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start("wf-recorder", {"-g", QStringLiteral("%1,%2 %3x%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                            "-c", "libx264", "-x", "yuv420p", "-p", "preset=" + enc.preset, "-p", "x264-params=" + enc.x264Params, "-p",
                            "b=" + QString::number(enc.bitRate), "-f", file});
    if (!p.waitForStarted()) return std::nullopt;
    // Running once it has opened its file (a still screen gives it nothing to write yet).
    if (!waitUntil([&] { return QFileInfo::exists(file) || p.state() != QProcess::Running; }, 20000) ||
        p.state() != QProcess::Running) {
        std::printf("  wf-recorder did not start recording (%s)\n", p.state() == QProcess::Running ? "no file" : "exited");
        return std::nullopt;
    }
    Figures f;
    window(p.processId(), swayPid(session), seconds, f);
    ::kill(pid_t(p.processId()), SIGINT);
    // It ends with the next frame it is given: a still screen gives none until something moves.
    desk.pointer({"move", "1900", "1060"});
    desk.pointer({"move", "1919", "1079"});
    if (!p.waitForFinished(30000)) {
        std::printf("  wf-recorder did not stop\n");
        p.kill();
        return std::nullopt;
    }
    if (judgeFile) judge(file, f);
    return f;
}

void print(const char* who, const std::optional<Figures>& f, bool still) {
    if (!f) return void(std::printf("  %-12s failed\n", who));
    std::printf("  %-12s CPU %.3f s/s (sway %.3f s/s)", who, f->cpu, f->compositor);
    if (!still)
        std::printf("  frames %d in %.2f s = %.1f/s  PSNR %.2f dB", f->frames, f->seconds,
                    f->seconds > 0 ? (f->frames - 1) / f->seconds : 0, f->psnr);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArrayView(argv[i]) == "--seconds") seconds = std::max(2, atoi(argv[i + 1]));
    QString why;
    auto* session = testsupport::WaylandSession::sway(&why, false);
    if (!session) {
        std::printf("no headless sway: %s\n", qPrintable(why));
        return 1;
    }
    wl::Desk desk(session);
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("headless sway 1920x1080 @30 Hz; area %dx%d; %d s measured; %ld cores; load %s\n", kArea.width(),
                kArea.height(), seconds, sysconf(_SC_NPROCESSORS_ONLN), load.readAll().trimmed().constData());

    auto window = session->startWindow("bench", "1920x1080",
                                       {"animate", QString::number(kMoving.x()), QString::number(kMoving.y()),
                                        QString::number(kMoving.width()), QString::number(kMoving.height())});
    if (!window) {
        std::printf("the test window did not show\n");
        return 1;
    }
    elapse(1000);
    std::printf("moving square (libx264 %s, %lld bit/s):\n",
                qPrintable(record::EncoderSettings::forSize(kArea.width(), kArea.height()).preset),
                (long long)record::EncoderSettings::forSize(kArea.width(), kArea.height()).bitRate);
    const auto mine = ours(*session, desk, seconds, true);
    const auto theirs = wfRecorder(*session, desk, seconds, true);
    print("kirune-shot", mine, false);
    print("wf-recorder", theirs, false);
    if (mine && theirs && theirs->cpu > 0)
        std::printf("  ours / wf-recorder: CPU %.2f×, PSNR %+.2f dB\n", mine->cpu / theirs->cpu, mine->psnr - theirs->psnr);

    // The same pattern, still.
    window->kill();
    window->waitForFinished(5000);
    window = session->startWindow("bench still", "1920x1080");
    elapse(1000);
    std::printf("still screen:\n");
    print("kirune-shot", ours(*session, desk, seconds, false), true);
    print("wf-recorder", wfRecorder(*session, desk, seconds, false), true);
    window->kill();
    window->waitForFinished(5000);
    return 0;
}
