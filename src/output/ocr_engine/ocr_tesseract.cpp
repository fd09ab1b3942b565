// The recogniser behind OCR.read: Tesseract's LSTM engine with the Japanese
// model first and the English one second, one engine per band of the picture.
// Built as a part of its own, loaded on the first request.
#include <malloc.h>
#include <omp.h>
#include <sched.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output/ocr.h"
#include "output/ocr_engine.h"
#include "output/ocr_ink.h"
#include "output/ocr_lines.h"

namespace OCR {

namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

QByteArray modelFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Settings that are the whole process's, made once before the first engine:
// no engine may read them while they change.
void setUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Its messages would go to stderr; the application writes no log.
        tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null");
    });
}

// The engine parallelises its network over OpenMP threads that spin while
// they wait; beside engines on the other cores they only steal time (a page
// took 3.3 s instead of 1.2 s). Bands give each engine a core of its own.
// The limit is each thread's own, so every worker sets it.
void oneThreadPerEngine() { omp_set_max_active_levels(0); }

// An engine is not safe to share between threads and costs a model load to
// make, so finished ones wait here for the next request. At most one per core
// (and eight) exists; a request finding all of them busy waits for one.
// Dropping the spare ones after each request was tried: a full screen then
// took 40 % longer. The models are most of an idle tray's memory, so once
// every engine has waited unused for the idle limit they are all freed and
// their memory handed back; the next request loads them again.
class EnginePool {
public:
    using Clock = std::chrono::steady_clock;

    EnginePool() : limit_(std::min(cores(), 8)) {
        std::thread([this] { reap(); }).detach();
    }
    int limit() const { return limit_; }

    Engine take() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || made_ < limit_; });
        ++generation_;
        if (!idle_.empty()) {
            Engine e = std::move(idle_.back());
            idle_.pop_back();
            return e;
        }
        ++made_;
        lock.unlock();
        // The model load takes a while and reads no process-wide setting
        // that changes after setUpProcess, so engines load side by side.
        auto e = std::make_unique<tesseract::TessBaseAPI>();
        if (e->Init(modelFolder().constData(), "jpn+eng", tesseract::OEM_LSTM_ONLY) != 0) {
            lock.lock();
            --made_;
            freed_.notify_one();
            return nullptr;
        }
        // A band is a few rows of text, so it is read as one block: the
        // sparse mode drops lone characters (the one-digit counts of a
        // listing, one-character table cells) as noise, and the page layout
        // analysis drops short lone words. Columns are parted again by the
        // gaps the picture shows (bench/ocr.cpp: 2.9 % character errors
        // against 3.0 % sparse, 0.95 % against 1.1 % without spaces).
        e->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        return e;
    }
    void give(Engine e) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(e));
        freed_.notify_one();
        if (allIdle()) restartIdleClock();
    }

    // Frees every engine not in use now.
    void release() {
        std::unique_lock lock(mutex_);
        dropIdle(lock);
    }
    int loaded() {
        std::lock_guard lock(mutex_);
        return made_;
    }
    void setIdleLimit(std::chrono::milliseconds limit) {
        std::lock_guard lock(mutex_);
        idleLimit_ = limit;
        if (allIdle()) restartIdleClock();
    }

private:
    bool allIdle() const { return made_ > 0 && int(idle_.size()) == made_; }
    void restartIdleClock() {
        ++generation_;
        idleSince_ = Clock::now();
        reaper_.notify_one();
    }
    void dropIdle(std::unique_lock<std::mutex>& lock) {
        std::vector<Engine> gone = std::move(idle_);
        idle_.clear();
        made_ -= int(gone.size());
        ++generation_;
        freed_.notify_all();
        if (gone.empty()) return;
        lock.unlock();
        gone.clear();
        // The models are many small blocks: without this the freed memory
        // stays with the process.
        malloc_trim(0);
        lock.lock();
    }
    // Waits without a timeout while nothing is loaded or something is in use.
    void reap() {
        std::unique_lock lock(mutex_);
        for (;;) {
            reaper_.wait(lock, [&] { return allIdle(); });
            const uint64_t generation = generation_;
            const auto deadline = idleSince_ + idleLimit_;
            if (reaper_.wait_until(lock, deadline, [&] { return generation_ != generation; })) continue;
            dropIdle(lock);
        }
    }

    const int limit_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::condition_variable reaper_;
    std::vector<Engine> idle_;
    int made_ = 0;
    uint64_t generation_ = 0;  // changes whenever the idle clock must start again
    Clock::time_point idleSince_;
    std::chrono::milliseconds idleLimit_{60000};
};

// Never destroyed: a request finishing during exit must still find it.
EnginePool& pool() {
    static auto* p = new EnginePool;
    return *p;
}

constexpr double maxPixels = 24e6;  // an enlarged band's size at most
constexpr int margin = 12;          // blank pixels around a band, after enlarging

// The enlargement for text whose lines measure `height` pixels (ascenders to
// descenders). From bench_ocr --table, sizes 10–24 px × factors 1–4: 2× is
// as accurate as 3× and 4× at every size (within a line's worth of errors)
// and faster; 1× loses a character in ten below 12 px but matches 2× from
// 24 px on.
int scaleFor(int height) {
    if (height <= 0) return 2;
    if (height < 10) return 3;
    return height < 24 ? 2 : 1;
}

std::vector<Observation> readBand(tesseract::TessBaseAPI& api, const Ink& ink, const QRect& whole, int fixedScale) {
    // The rows between the first and the last line only: the blank rest of
    // a band costs time and reads as nothing.
    const QRect band = ink.textArea(whole);
    const int height = ink.textHeight(band);
    if (band.isEmpty() || (height == 0 && fixedScale == 0)) return {};
    int scale = fixedScale > 0 ? fixedScale : scaleFor(height);
    // Whole factors only: the recogniser proved erratic at fractional ones.
    const double pixels = double(band.width() + 2 * margin) * (band.height() + 2 * margin);
    scale = std::max(1, std::min(scale, int(std::sqrt(maxPixels / pixels))));

    // Dark text on a white ground whatever the theme: the models were
    // trained on print.
    const QImage part = ink.page().copy(band);
    QImage page(band.width() * scale + 2 * margin, band.height() * scale + 2 * margin, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        const QImage big = scale == 1 ? part : part.scaled(part.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < big.height(); ++y) std::copy_n(big.constScanLine(y), big.width(), page.scanLine(y + margin) + margin);
    }
    api.SetImage(page.constBits(), page.width(), page.height(), 1, int(page.bytesPerLine()));
    api.SetSourceResolution(96);
    // A failed recognition leaves whatever lines the engine holds.
    api.Recognize(nullptr);
    std::vector<EngineLine> lines;
    if (std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator()); it) {
        using tesseract::RIL_SYMBOL, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD;
        const auto back = [&](int v) { return double(v - margin) / scale; };
        do {
            if (it->Empty(RIL_SYMBOL)) continue;
            if (lines.empty() || it->IsAtBeginningOf(RIL_TEXTLINE)) lines.emplace_back();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(RIL_SYMBOL, &left, &top, &right, &bottom)) continue;
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(RIL_SYMBOL));
            if (!utf8) continue;
            Symbol s;
            s.text = QString::fromUtf8(utf8.get()).trimmed();
            if (s.text.isEmpty()) continue;
            s.startsWord = it->IsAtBeginningOf(RIL_WORD);
            s.box = QRect(QPoint(int(std::floor(back(left))), band.top() + int(std::floor(back(top)))),
                          QPoint(int(std::ceil(back(right))) - 1, band.top() + int(std::ceil(back(bottom))) - 1)) &
                    band;
            if (!s.box.isEmpty()) lines.back().push_back(std::move(s));
        } while (it->Next(RIL_SYMBOL));
    }
    api.Clear();
    return assemble(ink, std::move(lines), ink.page().size());
}

// Bands short enough that the engines share a screen evenly and the layout
// analysis, which grows faster than the area, stays small; long enough to
// hold several lines. Never from the number of engines: the same bands
// give the same text however many read them.
constexpr int bandRows = 160;

QString readWith(const QImage& picture, const Tuning& tuning) {
    if (picture.isNull()) return {};
    setUpProcess();
    const Ink ink(picture);
    const int engines = tuning.engines > 0 ? tuning.engines : pool().limit();
    const std::vector<QRect> bands = ink.bands(tuning.bandRows > 0 ? tuning.bandRows : bandRows);
    // Each band's lines land in its own slot, so the order of the bands'
    // completion cannot change the result.
    std::vector<std::vector<Observation>> found(bands.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        oneThreadPerEngine();
        Engine engine = pool().take();
        if (!engine) return;
        for (size_t i; (i = next++) < bands.size();) found[i] = readBand(*engine, ink, bands[i], tuning.scale);
        pool().give(std::move(engine));
    };
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < std::min(bands.size(), size_t(engines)); ++i) helpers.emplace_back(work);
    if (!bands.empty()) work();
    helpers.clear();
    std::vector<Observation> all;
    for (auto& band : found) std::move(band.begin(), band.end(), std::back_inserter(all));
    return join(std::move(all));
}

void warmUpPool() {
    setUpProcess();
    if (Engine e = pool().take()) pool().give(std::move(e));
}

}  // namespace

}  // namespace OCR

extern "C" __attribute__((visibility("default"))) const OCR::EngineTable* kirune_ocr_engine() {
    static const OCR::EngineTable table{
        .read = OCR::readWith,
        .warmUp = OCR::warmUpPool,
        .release = [] { OCR::pool().release(); },
        .loaded = [] { return OCR::pool().loaded(); },
        .setIdleRelease = [](long ms) { OCR::pool().setIdleLimit(std::chrono::milliseconds(ms)); },
    };
    return &table;
}
