// PNG of photographs, the costliest screens to encode: our writer beside
// libpng, the single-threaded encoder the other screenshot programs write
// through, at its defaults and at the settings of the smallest peer's file
// (ImageMagick's import: zlib level 9, filtered strategy, adaptive filters;
// its files of the same screens are within 0.1 % of these), in the same
// run, taken in turn. Per size: wall and CPU milliseconds (all threads) as
// minimum and median, and bytes. `taskset -c 0,1` gives the two-core
// figures. The programs themselves are timed whole by bench_png_screens
// (scrot's encoder is its CPU on a screen less its CPU on a blank one).
//   build/bench/bench_png_photo [runs]     (photos from scripts/install-bench-peers.sh)
#include <png.h>
#include <zlib.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/png_writer.h"

namespace {

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// libpng writing RGB rows from the picture, as a screenshot program does.
qsizetype libpngWrite(const QImage& img, int level, bool adaptive, int strategy = -1) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(n));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (level >= 0) png_set_compression_level(png, level);
    if (strategy >= 0) png_set_compression_strategy(png, strategy);
    if (adaptive) png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(img.width()) * 3);
    for (int y = 0; y < img.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            row[size_t(x) * 3] = png_byte(qRed(px[x]));
            row[size_t(x) * 3 + 1] = png_byte(qGreen(px[x]));
            row[size_t(x) * 3 + 2] = png_byte(qBlue(px[x]));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

QImage cover(const char* file, QSize size) {
    QImage img(QString("/usr/share/backgrounds/mate/") + file);
    if (img.isNull()) return {};
    img = img.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return img.copy(QRect(QPoint((img.width() - size.width()) / 2, (img.height() - size.height()) / 2), size))
        .convertToFormat(QImage::Format_RGB32);
}

struct Contender {
    const char* name;
    std::function<qsizetype()> encode;
    std::vector<double> wall, cpu;
    qsizetype bytes = 0;
};

double at(std::vector<double> v, bool median) {
    std::sort(v.begin(), v.end());
    return median ? v[v.size() / 2] : v.front();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    for (const char* file : {"nature/Dune.jpg", "nature/LadyBird.jpg"})
        for (QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
            const QImage img = cover(file, size);
            if (img.isNull()) {
                std::printf("%s missing (scripts/install-bench-peers.sh)\n", file);
                return 0;
            }
            std::vector<Contender> all = {
                {"ours", [&] { return platform::image::writeStripedPng(img, std::nullopt).value_or(QByteArray()).size(); }, {}, {}},
                {"libpng defaults (level 6, adaptive)", [&] { return libpngWrite(img, -1, false); }, {}, {}},
                {"libpng level 9, filtered (ImageMagick)", [&] { return libpngWrite(img, 9, true, Z_FILTERED); }, {}, {}},
            };
            for (Contender& c : all) c.bytes = c.encode();  // warm-up
            for (int i = 0; i < runs; ++i)
                for (Contender& c : all) {
                    QElapsedTimer t;
                    const double cpu0 = cpuMs();
                    t.start();
                    c.bytes = c.encode();
                    c.wall.push_back(t.nsecsElapsed() / 1e6);
                    c.cpu.push_back(cpuMs() - cpu0);
                }
            std::printf("%s %dx%d, %d runs in turn: wall ms min median, CPU ms min median, bytes\n", file, size.width(),
                        size.height(), runs);
            const qsizetype smallest = std::min(all[1].bytes, all[2].bytes);
            for (const Contender& c : all)
                std::printf("  %-40s %7.1f %7.1f   %7.1f %7.1f   %9lld  %+5.1f%% the smaller peer's\n", c.name,
                            at(c.wall, false), at(c.wall, true), at(c.cpu, false), at(c.cpu, true), (long long)c.bytes,
                            100.0 * double(c.bytes - smallest) / double(smallest));
        }
    return 0;
}
