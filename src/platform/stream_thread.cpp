/*
 * Runs a capture body on a detached thread, with the state shared between that thread and the
 * stream object kept in a StreamShared. Starting moves the body into run, which passes the open
 * result to the main thread and answers waiting stops once the body has returned. A stop only sets
 * flags and wakes sleepers, so the body has to notice it. Each stream runs its body at most once.
 */
#include "platform/stream_thread.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/queues.h"

namespace platform {

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void StreamShared::deliver(StreamSample sample) {
    std::lock_guard lock(mutex);
    if (!queue || !handler) return;
    ++pending;
    (sample.status == FrameStatus::complete ? complete : idle)++;
    queue->async([self = shared_from_this(), h = handler, sample = std::move(sample)] {
        h(sample);
        --self->pending;
    });
}

bool StreamShared::sleepUntil(int64_t ns) {
    std::unique_lock lock(mutex);
    // Needs steady_clock to count from the same origin as CLOCK_MONOTONIC. A time already past
    // returns at once, still reporting a stop.
    wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)), [&] { return stopping; });
    return !stopping;
}

namespace {

void run(std::shared_ptr<StreamShared> st, ThreadedStream::Body body,
         std::function<void(std::optional<CaptureError>)> started, std::function<void(const CaptureError&)> failed) {
    const std::optional<CaptureError> error =
        body([started](std::optional<CaptureError> e) { onMain([started, e] { started(e); }); });
    body = nullptr;  // what it held goes with the thread's work, before the stop is answered
    std::vector<std::function<void(std::optional<CaptureError>)>> waiting;
    bool asked;
    {
        std::lock_guard lock(st->mutex);
        // Cleared under the same lock that takes the waiting list: a concurrent stop either is in
        // that list or sees running false and answers itself, so none is lost.
        st->running = false;
        asked = st->stopping;
        waiting.swap(st->whenStopped);
    }
    // An error that comes after a stop was asked for is not reported; the stop still succeeds.
    if (error && !asked) onMain([failed, e = *error] { failed(e); });
    for (auto& done : waiting) onMain([done] { done(std::nullopt); });
    waiting.clear();
    std::lock_guard lock(st->mutex);
    st->ended = true;
    st->wake.notify_all();
}

}  // namespace

ThreadedStream::ThreadedStream(std::shared_ptr<StreamShared> shared, QString domain, Body body)
    : shared_(std::move(shared)), domain_(std::move(domain)), body_(std::move(body)),
      self_(std::make_shared<ThreadedStream*>(this)) {}

ThreadedStream::~ThreadedStream() {
    // An empty body_ below tells that start gave it to the thread. The wait releases this mutex,
    // which run needs to set ended.
    std::unique_lock lock(shared_->mutex);
    shared_->queue = nullptr;
    shared_->handler = nullptr;
    shared_->stopping = true;
    shared_->stopAsked = true;
    shared_->wake.notify_all();
    // The process is about to end: its statics must not go while the thread still reads them.
    if (!body_ && !applicationRuns())
        shared_->wake.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->ended; });
}

bool ThreadedStream::addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) {
    if (!handler || !queue) return false;
    std::lock_guard lock(shared_->mutex);
    if (shared_->handler) return false;
    shared_->handler = std::move(handler);
    shared_->queue = queue;
    return true;
}

void ThreadedStream::start(std::function<void(std::optional<CaptureError>)> done) {
    {
        std::lock_guard lock(shared_->mutex);
        // Nothing here resets stopping, so a stop before the first start also makes that start
        // fail.
        if (shared_->running || shared_->stopping || !body_) {
            onMain([done, d = domain_] { done(CaptureError{d, 6, "the stream has already run"}); });
            return;
        }
        shared_->running = true;
    }
    std::weak_ptr<ThreadedStream*> weak = self_;
    auto failed = [weak](const CaptureError& e) {
        auto alive = weak.lock();
        if (alive && (*alive)->onStopWithError) (*alive)->onStopWithError(e);
    };
    std::thread(run, shared_, std::move(body_), std::move(done), std::move(failed)).detach();
    // A moved-from std::function may still hold something; clearing it makes the tests of body_
    // reliable.
    body_ = nullptr;
}

void ThreadedStream::stop(std::function<void(std::optional<CaptureError>)> done) {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->stopAsked = true;
    shared_->wake.notify_all();
    if (shared_->running) shared_->whenStopped.push_back(std::move(done));
    else onMain([done] { done(std::nullopt); });
}

}  // namespace platform
