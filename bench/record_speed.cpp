// Recording a 1920 × 1080 area of a page that scrolls all the time: our
// recorder beside ffmpeg's x11grab with libx264 -preset ultrafast at the same
// bit rate (ffmpeg's default scaler), one after the other on the same display
// in the same run. Starts its own Xvfb (2560 × 1440, so that our panel lies
// outside the area) and a scrolling page in a child process; run it under
// `taskset -c 0,1` to limit everything to two cores.
//   bench_record_speed [--seconds N] [--still] [--only ours|ffmpeg]
// Prints per recorder: CPU seconds per second of recording (the recording
// process alone, and the X server), frames in the file, distinct pictures
// against the 30 a second asked for (the rest were dropped or duplicated),
// and luma PSNR and SSIM of the frames against the page they show.
// --still records a screen that does not change instead (CPU only).
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "record/encoder_settings.h"
#include "record/ui/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Handed to posix_spawnp, so that children see the DISPLAY that main sets at run time.
extern char** environ;

namespace {

// The page window, both recordings and the decoded frames share this size. ffmpeg's -video_size
// repeats it as text and has to be changed along with it.
constexpr int areaW = 1920, areaH = 1080;
constexpr int pageH = 6000;
// A recording at 30 frames a second sees the page move 8 pixels from one frame to the next.
constexpr int step = 4;  // page pixels per 1/60 s: 240 a second

// A page of lines of text, headings, coloured boxes and a photo-like block.
QImage makePage() {
    QImage img(areaW, pageH, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(250, 250, 250));
    // The seed is fixed because the page is made twice, in the scroller that shows it and in the
    // benchmark that judges frames against it. Adding or reordering random calls changes
    // everything drawn after them.
    QRandomGenerator rng(11);
    QFont f("DejaVu Sans");
    f.setPixelSize(16);
    p.setFont(f);
    const QString words[] = {"capture", "スクリーン", "window", "設定", "folder", "image.png", "保存", "2024-05-06",
                             "recording", "注釈", "the", "and", "ショット", "pixels", "scroll", "ページ"};
    for (int y = 30; y < pageH; y += 24) {
        // About one row in 14 gets a photo. The random part of its green channel gives the
        // encoders fine noise, unlike the flat areas around the text.
        if (rng.bounded(14) == 0) {
            QImage photo(420, 160, QImage::Format_RGB32);
            for (int py = 0; py < photo.height(); ++py)
                for (int px = 0; px < photo.width(); ++px)
                    photo.setPixel(px, py, qRgb((px * 3 + py) % 256, (py * 2 + rng.bounded(40)) % 256, (px + 90) % 256));
            p.drawImage(1300, y, photo);
        }
        QString line;
        // The word count, 8 to 27, is drawn once before the loop; then one number is drawn for
        // each word.
        for (int i = 0, n = 8 + rng.bounded(20); i < n; ++i) line += words[rng.bounded(16)] + " ";
        p.setPen(rng.bounded(10) == 0 ? QColor(20, 60, 160) : QColor(30, 30, 30));
        p.drawText(80, y, line);
        if (rng.bounded(11) == 0) p.fillRect(QRect(60, y + 6, 1180, 2), QColor(200, 200, 210));
    }
    return img;
}

// The monotonic clock does not jump when the system time is set, so the scroller's schedule holds.
int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The child: a window of another client over the area, scrolled 60 times a second.
int scroller(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the benchmark
    // Fonts need an application; this one shows nothing of its own.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication fonts(argc, argv);
    // Finds the display through the DISPLAY it inherits. Returning here without a word closes the
    // pipe, which main takes as a failed start.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QImage page = makePage();
    // The page is uploaded once into a pixmap on the server. After that a frame is one small copy
    // request, so the scroller itself takes little CPU from the recorders.
    xcb_pixmap_t pm = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, pm, s->root, areaW, pageH);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pm, 0, nullptr);
    for (int y = 0; y < pageH; y += 200) {
        const int h = std::min(200, pageH - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, areaW, h, 0, int16_t(y), 0, s->root_depth,
                      uint32_t(areaW) * h * 4, page.constScanLine(y));
    }
    xcb_window_t w = xcb_generate_id(c);
    // The value for override-redirect: a window manager would leave the window alone, so it stays
    // unframed at 0,0, where both recorded areas begin.
    const uint32_t values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, areaW, areaH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    xcb_flush(c);
    // Offsets stay below 4920, so the area from the last one still ends inside the page. At 4
    // pixels a step the page starts over after 1230 frames, or 20.5 seconds.
    const int span = pageH - areaH;
    int64_t next = monoNs();
    for (int64_t frame = 0;; ++frame) {
        const int off = int((frame * step) % span);
        xcb_copy_area(c, pm, w, gc, 0, int16_t(off), 0, 0, areaW, areaH);
        // The answer comes only after the server has handled the copy before it, so requests
        // cannot pile up. The call also sends the queued copy and shows when the server is gone.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) return 0;
        // The benchmark waits for the page to be on screen and moving.
        if (frame == 1) std::fputs("scrolling\n", stdout), std::fflush(stdout);
        // The deadline moves on by a fixed 1/60 s instead of being counted from now, so small
        // delays do not add up. A late frame sleeps for 0 and the following ones catch up.
        next += 16'666'667;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, next - monoNs())));
    }
}

// Starts a program found on the PATH and returns its process id, or -1. `outFd` receives the
// child's error output and `stdoutFd` its standard output; -1 leaves either as inherited.
pid_t spawn(const std::vector<std::string>& args, int outFd = -1, int stdoutFd = -1) {
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which outlive the call. The list has to end
    // with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// utime + stime of a live process, seconds.
double cpuOf(pid_t pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    // The process name is in parentheses and may contain spaces, so splitting starts after the
    // last one. Entry 0 is then the state, and entries 11 and 12 are user and system time in clock
    // ticks.
    const QList<QByteArray> v = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return (v.value(11).toDouble() + v.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// Counts all threads of this process but not its children, so the page, the X server and ffmpeg
// stay out of it.
double selfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// What judge finds out about one file. All values stay 0 if the file cannot be opened.
struct Quality {
    int frames = 0;
    int distinct = 0;  // pictures that differ from the one before
    double duration = 0;
    double psnr = 0;
    double ssim = 0;
};

std::vector<uint8_t> lumaOf(const QImage& img) {
    // BT.709 weights in ten-thousandths, adding up to 10000, so white stays 255. The 5000 rounds
    // to nearest: pure green gives (7152 × 255 + 5000) / 10000 = 182. Page and frames go through
    // the same formula and can be compared directly.
    std::vector<uint8_t> y(size_t(img.width()) * img.height());
    for (int r = 0; r < img.height(); ++r) {
        const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(r));
        for (int x = 0; x < img.width(); ++x)
            y[size_t(r) * img.width() + x] = uint8_t((2126 * qRed(s[x]) + 7152 * qGreen(s[x]) + 722 * qBlue(s[x]) + 5000) / 10000);
    }
    return y;
}

// The page offset a frame shows: the best match of sampled rows.
int offsetOf(const uint8_t* f, const std::vector<uint8_t>& page, int guess) {
    const int span = pageH - areaH;
    // Sum of absolute differences over 9 rows and 320 columns, 2880 samples in all, which is cheap
    // enough to try for many offsets.
    const auto sad = [&](int off) {
        int64_t d = 0;
        for (int r = 60; r < areaH; r += 120)
            for (int x = 0; x < areaW; x += 6) d += std::abs(int(f[size_t(r) * areaW + x]) - page[size_t(off + r) * areaW + x]);
        return d;
    };
    int best = 0;
    int64_t bestD = INT64_MAX;
    const auto consider = [&](int off) {
        if (off < 0 || off >= span) return;
        const int64_t d = sad(off);
        if (d < bestD) bestD = d, best = off;
    };
    // Tries from 40 pixels behind the last match to 160 ahead, which is 40 scroll steps or two
    // thirds of a second. Wrapping covers the jump at the page's end: -40 becomes 4880.
    for (int off = guess - 40; off <= guess + 160; ++off) consider(((off % span) + span) % span);
    // The limit, 11,520, is an average difference of 4 levels a sample. Compression alone should
    // stay below it, while a wrong offset puts text against background.
    if (bestD > int64_t(9 * 320 * 4)) {  // lost: look everywhere
        for (int off = 0; off < span; ++off) consider(off);
    }
    return best;
}

void measure(const uint8_t* f, const uint8_t* ref, double& mse, double& ssim) {
    // 64 bits are needed: the largest sum, 65,025 for each of 2,073,600 pixels, is about 135
    // thousand million.
    int64_t sq = 0;
    for (size_t i = 0; i < size_t(areaW) * areaH; ++i) {
        const int d = int(f[i]) - ref[i];
        sq += d * d;
    }
    mse = double(sq) / (double(areaW) * areaH);
    // SSIM over 8 × 8 windows, the usual constants for 8-bit samples.
    const double c1 = 6.5025, c2 = 58.5225;
    double sum = 0;
    int n = 0;
    // The windows do not overlap, and 240 × 135 of them cover the area exactly.
    for (int by = 0; by + 8 <= areaH; by += 8)
        for (int bx = 0; bx + 8 <= areaW; bx += 8) {
            double ma = 0, mb = 0, va = 0, vb = 0, cv = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const double a = f[size_t(by + y) * areaW + bx + x], b = ref[size_t(by + y) * areaW + bx + x];
                    ma += a, mb += b, va += a * a, vb += b * b, cv += a * b;
                }
            ma /= 64, mb /= 64;
            // The variances and the covariance come from the sums of products minus the product of
            // the means, so the means must be divided first.
            va = va / 64 - ma * ma, vb = vb / 64 - mb * mb, cv = cv / 64 - ma * mb;
            // Equal windows give exactly 1. The constants keep the divisor above 0 for black or
            // flat windows.
            sum += ((2 * ma * mb + c1) * (2 * cv + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++n;
        }
    ssim = sum / n;
}

// Decodes the whole file, finds the page offset each frame shows and compares every third frame
// with the page at that offset. Runs after a recorder's CPU time has been taken.
Quality judge(const QString& path, const std::vector<uint8_t>& page) {
    Quality q;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return q;
    avformat_find_stream_info(fmt, nullptr);
    const AVStream* st = fmt->streams[0];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    // Hands over the codec's setup data from the file's header. This and the thread count must be
    // set before the decoder is opened.
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 2;
    avcodec_open2(ctx, dec, nullptr);
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    // No offset is -1, so the first frame always counts as distinct.
    int guess = 0, last = -1;
    double mseSum = 0, ssimSum = 0;
    int judged = 0;
    int64_t first = AV_NOPTS_VALUE, lastPts = 0;
    QImage rgb(areaW, areaH, QImage::Format_RGB32);
    const auto receive = [&] {
        // One packet may yield no frame or several, so this reads until the decoder has no more to
        // give.
        while (avcodec_receive_frame(ctx, fr) >= 0) {
            if (fr->width != areaW || fr->height != areaH) continue;
            sws = sws_getCachedContext(sws, areaW, areaH, AVPixelFormat(fr->format), areaW, areaH, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // Both files are limited-range; ffmpeg's does not say which matrix, ours says BT.709.
            const int* matrix = fr->colorspace == AVCOL_SPC_BT709 ? bt709 : sws_getCoefficients(SWS_CS_DEFAULT);
            // Input is limited range and output full range, so luma 16 becomes 0 and 235 becomes
            // 255, as in the page. Without this the levels would be off and the PSNR would measure
            // the range instead of the encoder.
            sws_setColorspaceDetails(sws, matrix, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            uint8_t* planes[1] = {rgb.bits()};
            const int strides[1] = {int(rgb.bytesPerLine())};
            sws_scale(sws, fr->data, fr->linesize, 0, areaH, planes, strides);
            const auto y = lumaOf(rgb);
            const int off = offsetOf(y.data(), page, guess);
            // The page moves 60 times a second, so at 30 frames a second each new picture should
            // have a new offset. The same offset again means the recorder repeated a picture.
            if (off != last) ++q.distinct;
            // Quality on every third frame is plenty and keeps the run short.
            if (q.frames % 3 == 0) {
                double mse = 0, s = 0;
                // The page is stored row by row at the area's width, so the reference picture is
                // simply the page from row `off` on.
                measure(y.data(), page.data() + size_t(off) * areaW, mse, s);
                mseSum += mse, ssimSum += s, ++judged;
            }
            guess = last = off;
            ++q.frames;
            if (first == AV_NOPTS_VALUE) first = fr->best_effort_timestamp;
            lastPts = fr->best_effort_timestamp;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (avcodec_send_packet(ctx, pkt) >= 0) receive();
        av_packet_unref(pkt);
    }
    // An empty packet tells the decoder that the stream has ended, and it then releases the frames
    // it held back.
    avcodec_send_packet(ctx, nullptr);
    receive();
    // Without a duration in the file, the time from first to last frame is used, plus 1/30 s
    // during which the last one is shown.
    q.duration = st->duration != AV_NOPTS_VALUE ? st->duration * av_q2d(st->time_base)
                                                 : (lastPts - first) * av_q2d(st->time_base) + 1.0 / 30;
    // The PSNR is taken from the mean error of all judged frames, not averaged over them. A mean
    // error of 6.5 gives about 40 dB; 99 stands in for no error, where the formula would divide by
    // 0.
    const double mse = judged ? mseSum / judged : 0;
    q.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    q.ssim = judged ? ssimSum / judged : 0;
    sws_freeContext(sws);
    av_frame_free(&fr);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return q;
}

// CPU times are divided by the recording's length, so 30 CPU seconds over 60 seconds print as
// 0.500. Without a page, as for a still screen, the file is not decoded.
void report(const char* who, double cpu, double server, double seconds, const QString& path, const std::vector<uint8_t>* page) {
    std::printf("%-24s CPU %.3f s/s  (X server %.3f s/s)  file %.1f MB", who, cpu / seconds, server / seconds,
                QFile(path).size() / 1e6);
    if (page) {
        const Quality q = judge(path, *page);
        // Two seconds of video ask for 60 pictures; with 57 distinct ones, 3 are reported as
        // dropped or repeated.
        const int asked = int(std::lround(q.duration * 30));
        std::printf("  frames %d  distinct %d of %d asked (%d dropped or repeated)  PSNR %.2f dB  SSIM %.4f", q.frames,
                    q.distinct, asked, std::max(0, asked - q.distinct), q.psnr, q.ssim);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The child runs this same program, so this comes first, before a second X server could be
    // started.
    if (argc > 1 && std::string(argv[1]) == "--scroller") return scroller(argc, argv);
    int seconds = 60;
    bool still = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--only" && i + 1 < argc) only = argv[++i];
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
        if (std::string(argv[i]) == "--still") still = true;
    }
    // Our own display, so that nothing else draws on it.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    // Xvfb picks a free display number itself and writes it to the inherited pipe end.
    const pid_t xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x1440x24", "-nolisten", "tcp"});
    // With our copy of the write end closed, the read below returns 0 instead of waiting forever
    // if Xvfb exits early.
    close(fds[1]);
    char num[32] = {};
    if (read(fds[0], num, sizeof num - 1) <= 0) return std::fprintf(stderr, "Xvfb did not start\n"), 1;
    close(fds[0]);
    const std::string display = ":" + std::to_string(std::atoi(num));
    // Must come before the page is spawned and before the QApplication is made, since both find
    // the display through it.
    setenv("DISPLAY", display.c_str(), 1);
    // Until the server answers on the name it gave.
    for (int i = 0; i < 100; ++i) {
        // A failed attempt also returns a connection object, which has to be released. The tries
        // end after about 5 seconds.
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const bool up = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    cpu_set_t set;
    // Counts the cores this process may use, so a run under taskset with two cores prints 2.
    sched_getaffinity(0, sizeof set, &set);
    std::printf("display %s, %d cores, %d s each, %s\n", display.c_str(), CPU_COUNT(&set), seconds,
                still ? "a still screen" : "a page scrolling 240 px/s");
    std::fflush(stdout);

    pid_t page = -1;
    int ready[2] = {-1, -1};
    if (!still) {
        if (pipe(ready) != 0) return 1;
        page = spawn({argv[0], "--scroller"}, -1, ready[1]);
        // Closed for the same reason as with Xvfb: if the page exits before it scrolls, the later
        // read sees the end of the pipe.
        close(ready[1]);
    }
    {
        // The pointer out of the area, where neither recorder draws it.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Moves the pointer to an absolute position, right of and below the 1920 × 1080 area but
        // still on the 2560 × 1440 screen.
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, s->root, 2500, 1400, 0);
        xcb_flush(c);
        xcb_disconnect(c);
    }
    QApplication app(argc, argv);
    // Drawing the page needs fonts, so this has to follow the QApplication.
    const std::vector<uint8_t> pageLuma = still ? std::vector<uint8_t>() : lumaOf(makePage());
    if (!still) {
        char line[32] = {};
        // Waits for the line the scroller prints at its second frame, so neither recording starts
        // on an empty screen.
        if (read(ready[0], line, sizeof line - 1) <= 0) {
            std::fprintf(stderr, "the page did not start scrolling\n");
            kill(xvfb, SIGTERM);
            return 1;
        }
        close(ready[0]);
    }
    app.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) return std::fprintf(stderr, "%s\n", qPrintable(why)), 1;
    QTemporaryDir dir;
    const record::EncoderSettings ours = record::EncoderSettings::forSize(areaW, areaH);

    // ffmpeg: x11grab at 30 frames a second, libx264 ultrafast at our bit rate.
    const QString theirs = dir.filePath("ffmpeg.mp4");
    if (only != "ours") {
        QFile log(dir.filePath("ffmpeg.log"));
        log.open(QIODevice::WriteOnly);
        // The server keeps running throughout, so only the difference belongs to this recording.
        // Drawing the page is part of it, but equally for both recorders.
        const double x0 = cpuOf(xvfb);
        const pid_t ff = spawn({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate", "30",
                                "-video_size", "1920x1080", "-draw_mouse", "1", "-i", display + "+0,0", "-t",
                                std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                                std::to_string(ours.bitRate), "-pix_fmt", "yuv420p", "-y", theirs.toStdString()},
                               log.handle());
        int status = 0;
        rusage u{};
        // Waits for ffmpeg and returns the CPU time of that child alone, which cannot be read from
        // /proc once it has exited.
        wait4(ff, &status, 0, &u);
        const double cpu = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
        report("ffmpeg x11grab ultrafast", cpu, cpuOf(xvfb) - x0, seconds, theirs, still ? nullptr : &pageLuma);
    }

    // Ours: the recorder, as the application runs it.
    const QString mine = dir.filePath("ours.mp4");
    if (only != "ffmpeg") {
        const platform::Screen screen = platform::screenService().mainScreen();
        const capture::Region region(screen, platform::toGlobal(QRectF(0, 0, areaW, areaH),
                                                                platform::screenService().primaryDesktopRect()));
        record::Recorder recorder(region, mine);
        bool ok = false;
        // Set before start, so that an early failure is reported too. Leaving the event loop here
        // is what lets the run continue after exec.
        recorder.onFinish = [&](std::optional<QString> url, std::optional<QImage>, bool) {
            ok = url.has_value();
            QCoreApplication::exit(0);
        };
        // Read after ffmpeg's file has been judged, so that decoding is not charged to our
        // recorder.
        const double c0 = selfCpu(), x0 = cpuOf(xvfb);
        const auto t0 = std::chrono::steady_clock::now();
        recorder.start();
        QTimer::singleShot(seconds * 1000, [&] { recorder.finish(); });
        app.exec();
        // Measured rather than assumed, since it includes starting up and finishing the file after
        // the timer has fired.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) std::printf("our recording failed\n");
        // The CPU differences are computed before report is entered, so judging our own file is
        // not counted either.
        report("ours (recorder)", selfCpu() - c0, cpuOf(xvfb) - x0, wall, mine, still ? nullptr : &pageLuma);
    }
    // The page goes first, while its server still runs. Waiting for each child keeps it from being
    // left behind as a zombie.
    if (page > 0) kill(page, SIGTERM), waitpid(page, nullptr, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
