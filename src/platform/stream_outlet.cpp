/*
 * Hands samples from a stream's thread to one handler on a serial queue. Attaching, detaching and
 * delivering share a mutex, so a sample is either queued before detach returns or dropped. Jobs
 * already queued keep their own copy of the handler and still run after that.
 */
#include "platform/stream_outlet.h"

#include <time.h>

#include "platform/queues.h"

namespace platform {

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::function<void(const CaptureError&)> stopReporter(const std::shared_ptr<CaptureStream*>& self) {
    return [weak = std::weak_ptr<CaptureStream*>(self)](const CaptureError& e) {
        auto alive = weak.lock();
        if (alive && (*alive)->onStopWithError) (*alive)->onStopWithError(e);
    };
}

bool StreamOutlet::attach(std::function<void(const StreamSample&)> handler, SerialQueue* queue) {
    if (!handler || !queue) return false;
    std::lock_guard lock(mutex_);
    if (handler_) return false;
    handler_ = std::move(handler);
    queue_ = queue;
    return true;
}

void StreamOutlet::detach() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
    queue_ = nullptr;
}

void StreamOutlet::deliver(StreamSample sample) {
    std::lock_guard lock(mutex_);
    if (!queue_ || !handler_) return;
    // Raised before the job is queued, so the job's decrement can't come first and take the count
    // below zero.
    ++pending_;
    (sample.status == FrameStatus::complete ? complete_ : idle_)++;
    // The job holds the outlet, not the stream: it may run after the stream has gone.
    queue_->async([self = shared_from_this(), h = handler_, sample = std::move(sample)] {
        h(sample);
        --self->pending_;
    });
}

}  // namespace platform
