// What loading the recogniser and the encoder at their first use costs that
// first use: in fresh processes, the first recognition and the first movie
// created against the next ones, beside the same with both parts loaded at
// start (LD_PRELOAD, as when they were linked into the program). The time
// to load a part alone is the first call of a process that asks only for it.
//   build/bench/bench_first_use [runs]
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include <algorithm>
#include "output/ocr.h"
#include "output/ocr_engine.h"
#include "platform/module.h"
#include "record/movie_engine.h"

namespace {

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QImage textPicture() {
    QImage img(480, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(12, 38, "Settings and the recording folder");
    return img;
}

// One fresh process's figures, printed as "load first second".
int child(const QString& what) {
    QElapsedTimer t;
    t.start();
    if (what == "ocr") {
        const QImage img = textPicture();
        const bool loaded = OCR::unavailable().isEmpty();
        const double load = msSince(t);
        t.restart();
        const bool read = !OCR::read(img).isEmpty();
        const double first = msSince(t);
        t.restart();
        OCR::read(img);
        std::printf("%.2f %.2f %.2f\n", load, first, msSince(t));
        return loaded && read ? 0 : 1;
    }
    QTemporaryDir dir;
    const double load = [&] {
        // A writer never given a frame makes nothing but the part's load and the encoder's opening.
        auto made = record::MovieWriter::create(dir.filePath("a.mp4"), 640, 360);
        return std::holds_alternative<std::unique_ptr<record::MovieWriter>>(made) ? msSince(t) : -1.0;
    }();
    t.restart();
    auto second = record::MovieWriter::create(dir.filePath("b.mp4"), 640, 360);
    const double next = msSince(t);
    std::printf("%.2f %.2f %.2f\n", load, load, next);
    return load >= 0 ? 0 : 1;
}

struct Figures {
    std::vector<double> load, first, next;
};

void run(const QString& what, const QProcessEnvironment& env, Figures& f) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {"--child", what});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return;
    const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
    if (v.size() != 3) return;
    f.load.push_back(v[0].toDouble());
    f.first.push_back(v[1].toDouble());
    f.next.push_back(v[2].toDouble());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && QString(argv[1]) == "--child") return child(argv[2]);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QProcessEnvironment late = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment eager = late;
    eager.insert("LD_PRELOAD", platform::moduleFolder() + "/" + kOcrEngineFile + ":" + platform::moduleFolder() + "/" +
                                   kMovieEngineFile);
    std::printf("Fresh processes, %d runs each in turn, median ms\n", runs);
    std::printf("  %-40s %10s %12s %12s\n", "", "part load", "first call", "next call");
    for (const char* what : {"ocr", "movie"}) {
        Figures l, e;
        for (int i = 0; i < runs; ++i) run(what, late, l), run(what, eager, e);
        const bool ocr = QString(what) == "ocr";
        const char* rows[2] = {ocr ? "recognition, loaded at first use" : "movie create, loaded at first use",
                               ocr ? "recognition, part loaded at start" : "movie create, part loaded at start"};
        int k = 0;
        for (Figures* f : {&l, &e}) {
            if (f->load.empty()) std::printf("  %-40s failed\n", rows[k]);
            else
                std::printf("  %-40s %10.2f %12.2f %12.2f\n", rows[k], median(f->load), median(f->first),
                            median(f->next));
            ++k;
        }
    }
    std::printf("(recognition: first call loads the models; movie: the first create's time includes the part's load)\n");
    return 0;
}
