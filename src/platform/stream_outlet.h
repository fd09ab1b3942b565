#pragma once
// The consumer's side of a capture stream, the same for every backend: one
// handler on one serial queue, at most `queueDepth` samples waiting for it,
// and counts of what was queued. A stream's thread delivers; the stream
// object attaches the handler and detaches it when it goes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/capture_service.h"

namespace platform {

class SerialQueue;

// CLOCK_MONOTONIC in nanoseconds: the host clock that sample times are on.
int64_t monotonicNs();

// What a stream's thread calls when it stops by itself: the stream's
// onStopWithError, while `self` (held by the stream object) lives.
std::function<void(const CaptureError&)> stopReporter(const std::shared_ptr<CaptureStream*>& self);

class StreamOutlet : public std::enable_shared_from_this<StreamOutlet> {
public:
    explicit StreamOutlet(int queueDepth) : depth_(queueDepth < 1 ? 1 : queueDepth) {}

    // CaptureStream::addOutput: false without a handler or a queue, or when one is there.
    bool attach(std::function<void(const StreamSample&)> handler, SerialQueue* queue);
    // The stream object goes: no sample is queued after this returns.
    void detach();
    // All `queueDepth` places are taken: the consumer is behind.
    bool full() const { return pending_.load() >= depth_; }
    // Queues `sample` for the handler (nothing once detached).
    void deliver(StreamSample sample);

    int64_t complete() const { return complete_.load(); }
    int64_t idle() const { return idle_.load(); }

private:
    const int depth_;
    std::mutex mutex_;
    std::function<void(const StreamSample&)> handler_;
    SerialQueue* queue_ = nullptr;
    std::atomic<int> pending_{0};
    std::atomic<int64_t> complete_{0}, idle_{0};
};

}  // namespace platform
