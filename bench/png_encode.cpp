// PNG encoding of a realistic desktop capture: Qt's default writer against
// the setting the product uses, and a few neighbours for reference.
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/image.h"
#include "platform/png_writer.h"

namespace {

// Window chrome, flat panels, lines of text, a photo and a few icons.
QImage desktopCapture() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(236, 236, 238));
    p.fillRect(0, 0, 1920, 32, QColor(40, 40, 44));
    p.fillRect(0, 32, 300, 1048, QColor(246, 246, 248));
    // A fixed seed gives the same picture on each run, so the byte counts of separate runs can be
    // compared.
    QRandomGenerator rng(7);
    QFont f("Noto Sans CJK JP");
    f.setPixelSize(14);
    p.setFont(f);
    const QString words[] = {"capture", "スクリーン", "window", "設定", "folder", "image.png", "保存", "2024-05-06",
                             "recording", "注釈", "the", "and", "ショット", "pixels"};
    // 45 lines, from baseline 60 to 1028, each of 4 to 13 words. The side panel gets a word only
    // above 800, which leaves a flat area below.
    for (int y = 60; y < 1040; y += 22) {
        QString line;
        const int n = 4 + rng.bounded(10);
        for (int i = 0; i < n; ++i) line += words[rng.bounded(14)] + " ";
        p.setPen(QColor(30, 30, 30));
        p.drawText(320, y, line);
        if (y < 800) {
            p.setPen(QColor(90, 90, 100));
            p.drawText(20, y, words[rng.bounded(14)]);
        }
    }
    // A photo: smooth shapes with sensor noise.
    QImage photo(640, 420, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            // Noise from -9 to 8, shared by the three channels, so it alters brightness more than
            // hue. It keeps neighbouring pixels from being equal, which makes this part hard to
            // compress.
            const int n = rng.bounded(18) - 9;
            // At the right edge the sum can reach 120 + 127 + 6 + 8 = 261. `qRgb` keeps only the
            // low 8 bits, so without the clamp that would become 5, a dark speck in a bright area.
            const int r = std::clamp(120 + x / 5 + (y * x) % 37 / 6 + n, 0, 255);
            const int g = std::clamp(90 + y / 3 + n, 0, 255);
            const int b = std::clamp(160 - x / 8 + y / 9 + n, 0, 255);
            photo.setPixel(x, y, qRgb(r, g, b));
        }
    p.drawImage(1220, 120, photo);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromHsv(i * 30, 180, 220));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1240 + i * 52, 600, 40, 40), 8, 8);
    }
    return img;
}

// Odd, so the median is a measured value and not a choice between two.
constexpr int kRuns = 15;

// `ms` is the median, `bytes` the size returned by the last run.
struct Result { double ms; qsizetype bytes; };

// Every contender the same way: one warm-up, then the median of kRuns.
template <class Encode>
Result timed(Encode encode) {
    // The result is dropped; this call takes the one-time costs, such as first use of memory, out
    // of the measured runs.
    encode();
    std::vector<double> ms;
    qsizetype bytes = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        bytes = encode();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], bytes};
}

// A negative quality leaves the writer at its default. The output goes to memory, so no disk time
// is measured.
qsizetype qtWriter(const QImage& img, int quality) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "png");
    if (quality >= 0) w.setQuality(quality);
    w.write(img);
    return out.size();
}

// `base` is the row compared against. With 100 ms and 1000 bytes there, a row of 40 ms and 900
// bytes prints 2.50x and -10.0%.
void row(const char* label, const Result& r, const Result& base) {
    std::printf("%-30s %8.1f ms %10lld bytes   %5.2fx Qt's speed, %+6.1f%% bytes\n", label, r.ms, (long long)r.bytes,
                base.ms / r.ms, 100.0 * double(r.bytes - base.bytes) / double(base.bytes));
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QImage img = desktopCapture();
    std::printf("1920x1080 synthetic desktop; every line the median of %d runs after a warm-up\n", kRuns);
    // Measured first because each later row is printed relative to it; its own row shows 1.00x and
    // +0.0%.
    const Result base = timed([&] { return qtWriter(img, -1); });
    row("Qt default writer (peer)", base, base);
    for (int q : {80, 50}) {
        char label[64];
        std::snprintf(label, sizeof label, "Qt writer, quality %d", q);
        row(label, timed([&] { return qtWriter(img, q); }), base);
    }
    for (int threads : {1, 0})
        for (int level : {4, 6, 7}) {
            char label[64];
            std::snprintf(label, sizeof label, "ours, level %d, %s", level, threads == 1 ? "1 thread" : "all cores");
            row(label, timed([&] {
                    // A failed encode counts as 0 bytes and so shows as -100.0% instead of
                    // stopping the run.
                    auto out = platform::image::writeStripedPng(img, 144, {level, threads});
                    return out ? out->size() : qsizetype(0);
                }), base);
        }
    auto chosen = platform::image::encodePng(img, 144);
    row("encodePng (product)", timed([&] {
            auto out = platform::image::encodePng(img, 144);
            return out ? out->size() : qsizetype(0);
        }), base);
    // The decoder may return another pixel format, and images of different formats don't compare
    // equal, hence the conversion. A failed encode or decode prints "NO".
    std::printf("product's file decodes to the same pixels: %s\n",
                chosen && QImage::fromData(*chosen).convertToFormat(QImage::Format_RGB32) == img ? "yes" : "NO");
    return 0;
}
