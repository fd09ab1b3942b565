#pragma once
// What a stream that grabs on a thread of its own shares with its consumer: one output, samples
// handed to the consumer's queue with at most `queueDepth` waiting, and the start and stop
// answered on the main thread. The backend gives the thread's body; this runs it.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture_service.h"

namespace platform {

int64_t monotonicNs();

struct StreamShared : std::enable_shared_from_this<StreamShared> {
    explicit StreamShared(int depth) : queueDepth(depth) {}
    virtual ~StreamShared() = default;
    const int queueDepth;

    std::mutex mutex;
    std::condition_variable wake;
    // Under mutex.
    bool running = false;
    bool stopping = false;
    bool ended = false;  // the thread has let go of everything it held
    std::function<void(const StreamSample&)> handler;
    SerialQueue* queue = nullptr;  // cleared when the stream object goes
    std::vector<std::function<void(std::optional<CaptureError>)>> whenStopped;

    std::atomic<bool> stopAsked{false};  // `stopping`, readable without the lock
    std::atomic<int> pending{0};
    std::atomic<int64_t> complete{0}, idle{0}, dropped{0};

    bool full() const { return pending.load() >= queueDepth; }
    void deliver(StreamSample sample);
    // Waits until `ns` on the monotonic clock or a stop; false when stopped.
    bool sleepUntil(int64_t ns);
};

class ThreadedStream : public CaptureStream {
public:
    // Runs on the stream's thread: opens, tells `opened` (once) whether that worked, then grabs
    // until the shared state says stop; returns the error that ended it, if any.
    using Opened = std::function<void(std::optional<CaptureError>)>;
    using Body = std::function<std::optional<CaptureError>(const Opened& opened)>;

    // `domain`: the backend's, for the errors made here.
    ThreadedStream(std::shared_ptr<StreamShared> shared, QString domain, Body body);
    // Stops the thread without waiting for it (but for a moment while the application ends, so
    // that the thread does not outlive what it uses); no sample is queued after this returns.
    ~ThreadedStream() override;

    bool addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) override;
    void start(std::function<void(std::optional<CaptureError>)> done) override;
    void stop(std::function<void(std::optional<CaptureError>)> done) override;

private:
    std::shared_ptr<StreamShared> shared_;
    QString domain_;
    Body body_;
    // Lets the thread's error reach onStopWithError only while this object lives.
    std::shared_ptr<ThreadedStream*> self_;
};

}  // namespace platform
