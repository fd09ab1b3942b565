// `kirune-shot screen -o f.png` as a whole process, from its start to its
// exit, with the picture complete: carried out by a running copy, and once
// without one, beside scrot and maim writing the same busy 1920 × 1080
// desktop in the same run; and the same command with the recogniser's and
// the encoder's parts (and their ~120 libraries) loaded at start, as they
// were when linked into the program, with the bare loading cost of both
// (--version). Needs an X display with a window manager and a
// session bus (as scripts/test.sh gives); the peers come from
// scripts/install-bench-peers.sh.
//   build/bench/bench_script_capture [runs]
#include <QApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

#include "app/e2e/running_app.h"
#include "output/ocr_engine.h"
#include "platform/module.h"
#include "record/movie_engine.h"
#include "capture_scene.h"
#include "support/wait.h"

namespace {

struct Figure {
    double ms = -1;
    qint64 bytes = 0;
};

// `out`: the file the program writes.
Figure timeRuns(int runs, const QString& program, const QStringList& args, const QString& out,
                const QProcessEnvironment& env) {
    std::vector<double> times;
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i) {
        auto [ms, size] = bench::timePeer(program, args, out, env);
        // A run that did not leave a whole picture does not count.
        if (ms >= 0 && QImage(out).size() == QSize(1920, 1080)) times.push_back(ms), bytes = size;
    }
    return {times.empty() ? -1 : bench::median(times), bytes};
}

void print(const char* name, const Figure& f) {
    if (f.ms < 0) std::printf("  %-44s failed\n", name);
    else std::printf("  %-44s %7.1f ms  %8lld bytes\n", name, f.ms, f.bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_script_capture needs an X display\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    bench::Desktop desktop;
    bench::coverScreen(desktop);
    e2e::Desk desk;
    desk.moveTo({1900, 1060});

    QTemporaryDir dir;
    const QString file = dir.path() + "/f.png";
    std::printf("A full screen (1920x1080) into a named file, process start to exit, %d runs, median\n", runs);
    for (const auto& [name, args] : std::vector<std::pair<QString, QStringList>>{{"scrot", {"-o", "-z", file}},
                                                                                 {"maim", {file}}}) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (exe.isEmpty()) {
            std::printf("  %-44s not installed (scripts/install-bench-peers.sh)\n", qPrintable(name));
            continue;
        }
        print(qPrintable(name + " " + args.join(' ').replace(dir.path() + "/", "")),
              timeRuns(runs, exe, args, file, QProcessEnvironment::systemEnvironment()));
    }

    e2e::RunningApp app;  // a home and settings of its own, whether it runs or not
    QProcessEnvironment eager = app.environment();
    eager.insert("LD_PRELOAD", platform::moduleFolder() + "/" + kOcrEngineFile + ":" + platform::moduleFolder() + "/" +
                                   kMovieEngineFile);
    // Without a copy the command shows its preview for as long as that stays
    // up; a script that wants it back at once says --no-preview.
    print("kirune-shot screen -o f.png --no-preview (no copy)",
          timeRuns(runs, KIRUNE_SHOT_BIN, {"screen", "-o", file, "--no-preview"}, file, app.environment()));
    print("  the same, its parts loaded at start",
          timeRuns(runs, KIRUNE_SHOT_BIN, {"screen", "-o", file, "--no-preview"}, file, eager));
    const auto loading = [&](const QProcessEnvironment& env) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            if (auto [ms, bytes] = bench::timePeer(KIRUNE_SHOT_BIN, {"--version"}, file, env); ms >= 0) times.push_back(ms);
        return times.empty() ? -1 : bench::median(times);
    };
    std::printf("  %-44s %7.1f ms\n", "kirune-shot --version", loading(app.environment()));
    std::printf("  %-44s %7.1f ms\n", "  the same, its parts loaded at start", loading(eager));
    if (!app.start()) {
        std::fprintf(stderr, "kirune-shot did not start\n");
        return 1;
    }
    testsupport::pump(6000);  // the launch has settled (the no-tray notice has come and gone)
    print("kirune-shot screen -o f.png (running copy)",
          timeRuns(runs, KIRUNE_SHOT_BIN, {"screen", "-o", file}, file, app.environment()));
    print("kirune-shot screen -o f.png --no-preview (copy)",
          timeRuns(runs, KIRUNE_SHOT_BIN, {"screen", "-o", file, "--no-preview"}, file, app.environment()));
    app.stop();
    return 0;
}
