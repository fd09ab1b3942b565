// Encoding screen-like BGRA frames into the movie file: our writer beside
// ffmpeg(1) given the same raw frames and the same encoder settings at its
// default scaler (what a user running ffmpeg gets), in the same run, at
// presets ultrafast and superfast: speed, CPU, file size and the luma PSNR
// of both files against the same source frames, with our figure over
// ffmpeg's. CPU time counts every thread of the encoding process.
//   bench_movie_writer [--cores N] [--presets]   (default: 2 cores; --presets adds
//   veryfast and faster)
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QFile>
#include <chrono>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "record/movie_writer.h"
#include "record/pixel_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int scrollStep = 6;  // pixels a frame: a page being scrolled

// A page taller than the screen: chrome, sidebar, lines of mixed text, buttons
// and a noisy photo. Frames are views into it, one scroll step apart.
QImage page(QSize screen, int frames) {
    QImage img(screen.width(), screen.height() + frames * scrollStep, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(236, 236, 238));
    p.fillRect(0, 0, 300, img.height(), QColor(246, 246, 248));
    QRandomGenerator rng(7);
    QFont f("Noto Sans CJK JP");
    f.setPixelSize(std::max(14, screen.height() / 77));
    p.setFont(f);
    const QString words[] = {"capture", "スクリーン", "window", "設定", "folder", "image.png", "保存", "2024-05-06",
                             "recording", "注釈", "the", "and", "ショット", "pixels"};
    const int lineStep = f.pixelSize() * 3 / 2;
    for (int y = 40; y < img.height(); y += lineStep) {
        QString line;
        for (int i = 0, n = 6 + rng.bounded(14); i < n; ++i) line += words[rng.bounded(14)] + " ";
        p.setPen(QColor(30, 30, 30));
        p.drawText(320, y, line);
        p.setPen(QColor(90, 90, 100));
        p.drawText(20, y, words[rng.bounded(14)]);
        if (rng.bounded(9) == 0) {
            p.setBrush(QColor::fromHsv(rng.bounded(360), 160, 220));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(screen.width() * 0.7, y - lineStep, 160, lineStep * 2), 8, 8);
        }
    }
    QImage photo(screen.width() / 3, screen.height() / 3, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int n = rng.bounded(18) - 9;
            photo.setPixel(x, y, qRgb(std::clamp(120 + x / 5 + n, 0, 255), std::clamp(90 + y / 3 + n, 0, 255),
                                      std::clamp(160 - x / 8 + n, 0, 255)));
        }
    p.drawImage(screen.width() / 2, screen.height() / 2, photo);
    return img;
}

// The frames of one run: a page scrolled by `scrollStep` a frame (views into
// one tall picture, no copy), or a still desktop with only a pointer moving.
struct Source {
    QSize screen;
    bool scrolling = true;
    QImage canvas;
    mutable QImage scratch;
    mutable QRect pointer;

    Source(QSize s, bool scroll, int frames) : screen(s), scrolling(scroll), canvas(page(s, scroll ? frames : 0)) {
        if (!scrolling) scratch = canvas.copy(0, 0, s.width(), s.height());
    }
    // Frame i, free to make: the pointer is drawn into one reused picture,
    // which the writer has converted before the next frame changes it.
    QImage frame(int i) const {
        if (scrolling)
            return QImage(canvas.constBits() + qsizetype(i) * scrollStep * canvas.bytesPerLine(), screen.width(),
                          screen.height(), canvas.bytesPerLine(), QImage::Format_ARGB32);
        QPainter p(&scratch);
        p.drawImage(pointer.topLeft(), canvas, pointer);
        pointer = QRect(200 + i * 9, 300 + i * 4, 14, 22);
        p.fillRect(pointer, QColor(10, 10, 10));
        return scratch;
    }
    const char* name() const { return scrolling ? "scrolling page" : "still + pointer"; }
};

double cpuSeconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double cpuOf(int who) {
    rusage u{};
    getrusage(who, &u);
    return cpuSeconds(u);
}
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Figures {
    double wall = 0, cpu = 0;
    qint64 bytes = 0;
    bool ok = false;
};

Figures ours(const Source& src, const record::EncoderSettings& s, int frames, const QString& path) {
    Figures f;
    const double w0 = now(), c0 = cpuOf(RUSAGE_SELF);
    auto made = record::MovieWriter::create(path, s);
    if (made.index() != 0) return f;
    auto& writer = std::get<0>(made);
    for (int i = 0; i < frames; ++i) writer->append(src.frame(i), record::MediaTime::make(i, s.frameRate));
    writer->finish(std::nullopt, [&](bool ok) { f.ok = ok && writer->frames() == frames; });
    f.wall = now() - w0;
    f.cpu = cpuOf(RUSAGE_SELF) - c0;
    f.bytes = QFileInfo(path).size();
    return f;
}

// Mean luma PSNR of the file against the frames it was made from.
double psnr(const Source& src, const QString& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[0]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    const int w = src.screen.width(), h = src.screen.height();
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w) * h / 4), v(size_t(w) * h / 4);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double sum = 0;
    int n = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            const QImage ref = src.frame(n);
            record::bgraToI420(ref.constBits(), int(ref.bytesPerLine()), w, h, {y.data(), u.data(), v.data(), w, w / 2, w / 2});
            double se = 0;
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const int d = frame->data[0][r * frame->linesize[0] + x] - y[size_t(r) * w + x];
                    se += d * d;
                }
            const double mse = std::max(se / (double(w) * h), 1e-3);
            sum += 10 * std::log10(255.0 * 255.0 / mse);
            ++n;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        receive();
    }
    avcodec_send_packet(dec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return n ? sum / n : 0;
}

Figures commandLine(const Source& src, const record::EncoderSettings& s, int frames, const QString& path) {
    Figures f;
    QList<QByteArray> args{"ffmpeg"};
    for (QString a : s.commandLine(path)) {
        // ffmpeg's own scaler, not the fast one that costs it several dB.
        a.replace(":flags=fast_bilinear", "");
        args << a.toUtf8();
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return f;
    const double w0 = now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    close(fds[0]);
    const qsizetype frameBytes = qsizetype(s.size.width()) * s.size.height() * 4;
    for (int i = 0; i < frames; ++i) {
        const QImage img = src.frame(i);
        const uchar* data = img.constBits();
        for (qsizetype done = 0; done < frameBytes;) {
            const ssize_t n = write(fds[1], data + done, frameBytes - done);
            if (n <= 0) break;
            done += n;
        }
    }
    close(fds[1]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    f.wall = now() - w0;
    f.cpu = cpuSeconds(u);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.bytes = QFileInfo(path).size();
    return f;
}

void print(const char* who, const Source& src, const QString& preset, int frames, const Figures& f, double quality = 0) {
    std::printf("%-6s %-15s %-9s %4dx%-4d %4d frames %6.1f fps %7.2f ms CPU/frame %5.2f cores %6.2f Mbit/s", who,
                src.name(), qPrintable(preset), src.screen.width(), src.screen.height(), frames, frames / f.wall,
                1000 * f.cpu / frames, f.cpu / f.wall, f.bytes * 8.0 / (frames / 30.0) / 1e6);
    std::printf(" %9lld bytes", (long long)f.bytes);
    if (quality > 0) std::printf("  Y-PSNR %.2f dB", quality);
    std::printf("%s\n", f.ok ? "" : "  FAILED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    int cores = 2;
    bool presets = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cores") && i + 1 < argc) cores = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--presets")) presets = true;
    }
    // Pinned before any encoder starts, so that both sides size their thread pools to it.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
    std::printf("movie writer on %d cores; frames are screen-like pages scrolled %d px per frame at 30 fps\n", cores,
                scrollStep);

    QTemporaryDir dir;
    struct Run {
        QSize size;
        int frames;
    };
    for (const Run& run : {Run{{1920, 1080}, 150}, Run{{4096, 2304}, 60}}) {
        for (bool scrolling : {true, false}) {
            const Source src(run.size, scrolling, run.frames);
            record::EncoderSettings s = record::EncoderSettings::forSize(run.size.width(), run.size.height());
            QStringList names{"ultrafast", "superfast"};
            if (presets) names << "veryfast" << "faster";
            for (const QString& preset : names) {
                s.preset = preset;
                const QString tag = QString("%1-%2-%3").arg(run.size.width()).arg(scrolling).arg(preset);
                const QString mine = dir.filePath(tag + "-ours.mp4"), theirs = dir.filePath(tag + "-cli.mp4");
                const Figures f = ours(src, s, run.frames, mine);
                const double q = psnr(src, mine);
                print("ours", src, preset, run.frames, f, q);
                const Figures g = commandLine(src, s, run.frames, theirs);
                const double qg = psnr(src, theirs);
                print("ffmpeg", src, preset, run.frames, g, qg);
                if (f.ok && g.ok && g.cpu > 0 && g.bytes > 0)
                    std::printf("       ours/ffmpeg: %.2fx the speed, %.2fx the CPU, %.2fx the bytes, %+.2f dB\n", g.wall / f.wall,
                                f.cpu / g.cpu, double(f.bytes) / double(g.bytes), q - qg);
                QFile::remove(mine);
                QFile::remove(theirs);
            }
        }
    }
    return 0;
}
