#include "record/ui/recorder.h"

#include <atomic>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QFileInfo>
#include <QTimer>
#include <chrono>

#include "capture/capturer.h"
#include "platform/capture_service.h"
#include "platform/geometry.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "record/movie_writer.h"
#include "record/ui/frame_window.h"
#include "record/ui/record_panel.h"

namespace record {
namespace {

using Clock = std::chrono::steady_clock;

// The first frame of a running stream comes at once (the X11 stream sends
// one whatever changes); this is generous for a busy machine.
constexpr double firstFrameWait = 3;

// What the queue "record" owns: only its jobs touch it once capturing runs.
struct Track {
    std::shared_ptr<MovieWriter> writer;
    std::optional<QImage> thumb;  // the first complete frame
    bool stopping = false;        // a writer failure has asked for finish
    std::atomic<int64_t> firstFrameNs{0};  // where the movie's time begins; read on the main thread
    bool closed = false;          // the writer has been finished
    bool ok = false;
    bool kept = false;  // failed part way; the part before stays in `file`
    int writeError = 0;
    QString file;
    int64_t frames = 0;

    // Once: the movie lasts until the stop, also when the screen stood still at the end.
    void close(MediaTime stopTime) {
        if (closed) return;
        closed = true;
        if (!writer) return;
        frames = writer->frames();
        writer->finish(stopTime, [this](bool r) { ok = r; });
        kept = writer->keptPart();
        writeError = writer->writeError();
        file = writer->path();
    }
};

}  // namespace

struct Recorder::State : std::enable_shared_from_this<State> {
    State(capture::Region r, QString u) : region(std::move(r)), url(std::move(u)), capturer(capture::Capturer::create(region)) {}
    ~State();

    capture::Region region;
    QString url;
    QString fallbackFolder;
    int writeError = 0;
    std::shared_ptr<capture::Capturer> capturer;
    std::unique_ptr<platform::CaptureStream> stream;
    std::shared_ptr<Track> track = std::make_shared<Track>();
    std::unique_ptr<platform::SerialQueue> queue = std::make_unique<platform::SerialQueue>(QStringLiteral("record"));
    QPointer<FrameWindow> frameWin;
    QPointer<kit::HudPanel> panel;
    QPointer<QLabel> timeLabel;
    QTimer clock;
    Clock::time_point began = Clock::now();
    bool started = false;
    bool capturing = false;  // the stream has reported that it runs
    bool ended = false;
    bool delivered = false;
    Recorder* owner = nullptr;
    MediaTime stopTime{};
    // Set while the movie is being finished: a dropped recorder lives on until then.
    std::shared_ptr<State> keep;

    void start();
    void begin(std::optional<platform::CaptureError> error);
    void finish();
    void finished(bool ok, bool kept, int64_t frames, std::optional<QImage> thumb);
    void end(std::optional<QString> url, std::optional<QImage> thumb, bool failed);
    void tick();
    void closeHere();
};

Recorder::State::~State() {
    // No sample is queued once the stream is gone.
    stream.reset();
    if (!platform::applicationRuns()) {
        // No loop is left to hand anything to: the movie is completed here, and
        // the windows, already gone with the display, are not touched.
        closeHere();
        frameWin.clear();
        panel.clear();
        timeLabel.clear();
        return;
    }
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        delete frameWin.data();
        delete panel.data();
        return;
    }
    // Windows go on the main thread, and the queue is never waited for from a thread it may run on.
    if (frameWin) frameWin->deleteLater();
    if (panel) panel->deleteLater();
    platform::SerialQueue* q = queue.release();
    platform::onMain([q] { delete q; });  // dropped with the application: left to the process's end
}

// Without a main loop: finishes the writer on its queue and waits for it.
void Recorder::State::closeHere() {
    if (!track->writer || !queue) return;
    if (!ended) stopTime = MediaTime::hostNow();
    ended = true;
    delivered = true;
    queue->async([t = track, at = stopTime] {
        t->close(at);
        t->writer.reset();
    });
    queue->drain();
}

void Recorder::State::start() {
    if (started) return;
    started = true;
    const QRectF primary = platform::screenService().primaryDesktopRect();
    frameWin = new FrameWindow(platform::toDesktop(region.rect, primary));
    frameWin->show();
    frameWin->raise();

    std::weak_ptr<State> weak = weak_from_this();
    RecordPanel made = makeRecordPanel([weak] {
        if (auto self = weak.lock()) self->finish();
    });
    panel = made.panel;
    timeLabel = made.time;
    const QRectF frame = region.rect.adjusted(-FrameWindow::outset, -FrameWindow::outset, FrameWindow::outset,
                                              FrameWindow::outset);
    const QRectF placed = panelRect(region.rect, frame, QSizeF(panel->size()), region.screen.visibleFrame);
    panel->move(platform::toDesktop(placed, primary).topLeft().toPoint());
    panel->show();
    panel->raise();

    clock.setInterval(500);
    QObject::connect(&clock, &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
    capturer->prepare([weak](std::optional<platform::CaptureError> error) {
        if (auto self = weak.lock()) self->begin(error);
    });
}

void Recorder::State::begin(std::optional<platform::CaptureError> error) {
    if (ended) return;  // stopped while the capturer prepared
    if (error || !capturer->filter()) return end(std::nullopt, std::nullopt, true);

    platform::StreamConfiguration config;
    config.sourceRect = region.sourceRect();
    const QSize size = MovieWriter::fit(capture::roundHalfAway(region.rect.width() * region.scale()),
                                        capture::roundHalfAway(region.rect.height() * region.scale()));
    config.width = size.width();
    config.height = size.height();
    config.minimumFrameInterval = 1.0 / 30;
    config.pixelFormat = platform::PixelFormat::bgra32;
    config.showsCursor = true;
    config.queueDepth = 6;

    auto made = MovieWriter::create(url, config.width, config.height);
    if (auto* error = std::get_if<MovieError>(&made)) {
        writeError = error->code < 0 ? -error->code : EIO;
        return end(std::nullopt, std::nullopt, true);
    }
    track->writer = std::move(std::get<std::unique_ptr<MovieWriter>>(made));
    track->writer->setFallbackFolder(fallbackFolder);

    stream = platform::captureService().makeStream(*capturer->filter(), config);
    if (!stream) return end(std::nullopt, std::nullopt, true);
    std::weak_ptr<State> weak = weak_from_this();
    stream->onStopWithError = [weak](const platform::CaptureError&) {
        if (auto self = weak.lock()) self->finish();
    };
    const bool added = stream->addOutput(
        [t = track, weak](const platform::StreamSample& s) {
            if (s.status != platform::FrameStatus::complete || s.image.isNull() || !t->writer || t->closed) return;
            t->writer->append(s.image, MediaTime::fromNanoseconds(s.timeNs));
            if (!t->firstFrameNs && t->writer->frames() > 0) t->firstFrameNs = s.timeNs;
            if (t->writer->failed() && !t->stopping) {
                // The disk is full or the encoder gave up: stop as if the user had.
                t->stopping = true;
                platform::onMain([weak] {
                    if (auto self = weak.lock()) self->finish();
                });
            }
            // A copy, so that the stream's buffer goes back to it.
            if (!t->thumb) t->thumb = s.image.copy();
        },
        queue.get());
    if (!added) return end(std::nullopt, std::nullopt, true);

    stream->start([weak](std::optional<platform::CaptureError> error) {
        auto self = weak.lock();
        if (!self || self->ended) return;
        if (error) return self->end(std::nullopt, std::nullopt, true);
        self->capturing = true;
        // A stream that runs but never delivers (the capture refused by the
        // desktop) fails now, not when the user stops a recording of nothing.
        std::weak_ptr<State> later = self;
        QTimer::singleShot(int(firstFrameWait * 1000), [later] {
            auto self = later.lock();
            if (self && !self->ended && self->track->firstFrameNs == 0) self->finish();
        });
    });
    began = Clock::now();
    clock.start();
}

void Recorder::State::tick() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    if (timeLabel) timeLabel->setText(elapsedText(seconds));
}

void Recorder::State::finish() {
    if (ended) return;
    if (!platform::applicationRuns()) {
        // Destroyed after the application: nothing can hop back, so the movie is completed here.
        stream.reset();
        return closeHere();
    }
    ended = true;
    clock.stop();
    stopTime = MediaTime::hostNow();
    if (!stream) return end(std::nullopt, std::nullopt, false);
    // Held until the stream has stopped: a dropped recorder still completes its movie.
    stream->stop([self = shared_from_this()](std::optional<platform::CaptureError>) {
        if (!self->queue) return;
        // Behind every sample the stream queued before it stopped. The job holds only
        // what it writes, so that the recorder never ends on the queue's own thread;
        // `keep` holds it on the main thread until the result is back.
        self->keep = self;
        std::weak_ptr<State> weak = self;
        self->queue->async([t = self->track, at = self->stopTime, weak] {
            t->close(at);
            platform::onMain([weak, ok = t->ok, kept = t->kept, file = t->file, error = t->writeError,
                              frames = t->frames, thumb = t->thumb] {
                if (auto self = weak.lock()) {
                    self->writeError = error;
                    if (ok || kept) self->url = file;
                    self->finished(ok, kept, frames, thumb);
                }
            });
        });
    });
}

void Recorder::State::finished(bool ok, bool kept, int64_t frames, std::optional<QImage> thumb) {
    if (ok) return end(url, thumb, false);
    if (kept) return end(url, thumb, true);
    // Stopped before the stream ever ran: nothing was recorded, nothing failed.
    if (!capturing && frames == 0 && !track->stopping) return end(std::nullopt, std::nullopt, false);
    end(std::nullopt, thumb, true);
}

void Recorder::State::end(std::optional<QString> file, std::optional<QImage> thumb, bool failed) {
    // Released when this call returns, on the main thread.
    std::shared_ptr<State> held = std::move(keep);
    if (delivered) return;
    delivered = true;
    ended = true;
    // Only what exists is reported.
    if (file && !QFileInfo(*file).isFile()) file.reset(), failed = true;
    clock.stop();
    if (frameWin) frameWin->hide(), frameWin->deleteLater();
    if (panel) panel->hide(), panel->deleteLater();
    stream.reset();
    // A writer that never finished is cancelled (its file removed) on the queue that used it.
    if (track->writer) queue->async([t = track] { t->writer.reset(); });
    if (owner && owner->onFinish) {
        // Copied: the caller may drop the recorder from inside.
        auto report = owner->onFinish;
        report(file, thumb, failed);
    }
}

Recorder::Recorder(capture::Region region, QString url) : state_(std::make_shared<State>(std::move(region), std::move(url))) {
    state_->owner = this;
}

Recorder::~Recorder() {
    state_->owner = nullptr;
    state_->finish();
}

void Recorder::start() { state_->start(); }
void Recorder::finish() { state_->finish(); }

MediaTime Recorder::firstFrameTime() const {
    const int64_t ns = state_->track->firstFrameNs;
    return ns ? MediaTime::fromNanoseconds(ns) : MediaTime::invalid();
}
const capture::Region& Recorder::region() const { return state_->region; }
const QString& Recorder::url() const { return state_->url; }
void Recorder::setFallbackFolder(const QString& folder) { state_->fallbackFolder = folder; }
int Recorder::writeError() const { return state_->writeError; }
QWidget* Recorder::frameWindow() const { return state_->frameWin.data(); }
QWidget* Recorder::panel() const { return state_->panel.data(); }
QLabel* Recorder::timeLabel() const { return state_->timeLabel.data(); }
bool Recorder::ended() const { return state_->ended; }
bool Recorder::delivered() const { return state_->delivered; }

}  // namespace record
