#pragma once
// Work off the main thread and the hop back to it.
#include <QString>
#include <functional>
#include <memory>

class QThreadPool;

namespace platform {

enum class QueuePriority { userInitiated, utility };

// Runs work on a shared background pool of the given priority. A job holds
// (by value or shared_ptr) everything it reads, never `this` of a service
// that may be replaced first. The application object waits for running and
// queued jobs as it is destroyed.
void runInBackground(QueuePriority priority, std::function<void()> work);

// Queues work to run on the main (GUI) thread on a later turn of its loop.
// Once the application has begun to end, the work is dropped (destroyed on
// the calling thread) instead: whatever it holds must bear that.
void onMain(std::function<void()> work);

// The application exists and has not begun to end: Qt objects may still be
// made, shown and deleted, and hops to the main thread still run.
bool applicationRuns();

// Work items run one after another, in the order given, off the main thread.
// The destructor waits for what was queued.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Blocks until everything queued so far has run.
    void drain();
    const QString& name() const { return name_; }

private:
    QString name_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace platform
