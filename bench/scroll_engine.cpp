// Speed of the scroll-capture engine on one core: building a frame's row
// signature, adding a frame (typical and worst case) and composing a long
// picture, with the peak memory that composing takes.
#include <sched.h>
#include <time.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scroll/frame.h"
#include "scroll/row_kernels.h"
#include "scroll/stitcher.h"
#include "scroll/synthetic_page.h"

using namespace scroll;
// Thread CPU time: on a shared machine the wall clock also counts the turns
// other processes take on this core.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
    }
};

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timed(F f) {
    const auto t = Clock::now();
    f();
    return ms(Clock::now() - t);
}

// Kilobytes from /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Lets VmHWM start again from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

PageDesign pageOf(int w, int h, uint32_t seed = 1, bool button = false) {
    PageDesign s;
    s.width = w;
    s.height = h;
    s.scrollBar = true;
    s.cornerButton = button;
    s.seed = seed;
    s.length = 60'000;
    return s;
}

// `button`: a floating button over the page, so that every join puts the
// page back under it. `passing`: a link's bubble that changes on every
// frame and a blinking caret, so that every join votes on the places they cover.
void frameAndAdd(int w, int h, bool button = false, bool passing = false) {
    const SyntheticPage page(pageOf(w, h, 1, button));
    const SyntheticPage stranger(pageOf(w, h, 99));

    // Fresh pictures, as captures arrive: each is out of the caches when its frame is built.
    std::vector<QImage> pictures;
    for (int i = 0; i < 9; ++i) pictures.push_back(page.frame(5000 + 700 * i));
    std::vector<double> build;
    for (const QImage& p : pictures) build.push_back(timed([&] { (void)Frame::make(p, false); }));
    pictures.clear();

    const QImage picture = page.frame(0);

    Stitcher s(int64_t(1) << 40, false);
    s.add(picture);
    std::vector<double> adds;
    int offset = 0;
    for (int i = 0; i < 25; ++i) {
        offset += h / 5 + (i * 37) % (h / 4);  // uneven, well within reach
        Passing over;
        if (passing) over = {.bubbleAlpha = 256, .bubbleText = uint32_t(i), .caret = i % 3 == 0};
        const QImage next = page.frame(offset, i, std::nullopt, false, over);
        StepResult r;
        adds.push_back(timed([&] { r = s.add(next); }));
        if (!r.is(StepResult::Kind::added)) std::printf("  (unexpected %s at %d)\n", toString(r).c_str(), offset);
    }
    // Same header and footer, unrelated body: forward and backward, with
    // and without the bands, all fail.
    std::vector<double> worst;
    for (int i = 0; i < 5; ++i) {
        const QImage alien = stranger.frame(1000 + 300 * i);
        StepResult r;
        worst.push_back(timed([&] { r = s.add(alien); }));
        if (!r.is(StepResult::Kind::lost)) std::printf("  (worst case gave %s)\n", toString(r).c_str());
    }
    std::printf("%dx%d%s  Frame %.2f ms   add median %.2f ms   add worst %.2f ms (max of %zu: %.2f)\n", w, h,
                button ? " floating button" : passing ? " passing bubble" : "",
                median(build), median(adds), median(worst), worst.size(), *std::max_element(worst.begin(), worst.end()));
}

void composeLong() {
    const int w = 1920, h = 1080, rows = 50'000;
    const SyntheticPage page(pageOf(w, h));
    Stitcher s(int64_t(1) << 40, false);
    s.add(page.frame(0));
    int offset = 0;
    while (s.height() < rows) {
        const int step = int(std::min<int64_t>(800, rows - s.height()));
        offset += step;
        if (!s.add(page.frame(offset)).is(StepResult::Kind::added)) {
            std::printf("compose: could not build the page at %d\n", offset);
            return;
        }
    }
    resetPeak();
    const long before = statusKb("VmRSS:");
    std::optional<QImage> out;
    const double t = timed([&] { out = s.compose(); });
    const long peak = statusKb("VmHWM:");
    const double resultMb = double(out->sizeInBytes()) / (1024.0 * 1024.0);
    const double aboveMb = double(peak - before) / 1024.0;
    std::printf("compose %dx%d  %.1f ms   result %.1f MB   peak above baseline %.1f MB (%.3f x result)\n",
                out->width(), out->height(), t, resultMb, aboveMb, aboveMb / resultMb);
}

}  // namespace

int main() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::printf("row kernels: %s\n", kernels::active().name);
    for (auto [w, h] : {std::pair{1280, 800}, {1920, 1080}, {3840, 2160}}) frameAndAdd(w, h);
    frameAndAdd(1920, 1080, true);
    frameAndAdd(1920, 1080, false, true);
    kernels::setActive(kernels::scalar());
    std::printf("row kernels: scalar\n");
    frameAndAdd(1920, 1080);
    kernels::setActive(kernels::avx2() ? *kernels::avx2() : kernels::scalar());
    composeLong();
    return 0;
}
