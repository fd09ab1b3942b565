#include "platform/queues.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <mutex>

namespace platform {
namespace {

QThreadPool& utilityPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        // As the application object ends, like Qt's global pool: no job is
        // left running into the destruction of statics.
        qAddPostRoutine([] { utilityPool().waitForDone(); });
        return p;
    }();
    return *pool;
}

// Hops go to the application only while its loop can still run them: once it
// tears down, a hop is dropped on the thread that made it instead of being
// posted to an object that is going away.
struct Gate {
    std::mutex mutex;
    QCoreApplication* watched = nullptr;  // the application whose end is watched
    QCoreApplication* ended = nullptr;    // it has started to go
};

Gate& gate() {
    static Gate* g = new Gate;
    return *g;
}

void closeGate() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    g.ended = g.watched;
    g.watched = nullptr;
}

}  // namespace

bool applicationRuns() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    QCoreApplication* app = QCoreApplication::instance();
    return app && app != g.ended && !QCoreApplication::closingDown();
}

void runInBackground(QueuePriority priority, std::function<void()> work) {
    QThreadPool& pool = priority == QueuePriority::utility ? utilityPool() : *QThreadPool::globalInstance();
    pool.start(std::move(work));
}

void onMain(std::function<void()> work) {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == g.ended) {
        lock.unlock();
        return;  // `work` goes here, on this thread
    }
    if (g.watched != app) {
        g.watched = app;
        g.ended = nullptr;
        qAddPostRoutine(closeGate);
    }
    // Under the lock: the application cannot pass its end while this is posted.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

SerialQueue::SerialQueue(QString name) : name_(std::move(name)), pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(1);
    pool_->setObjectName(name_);
}

SerialQueue::~SerialQueue() { pool_->waitForDone(); }

void SerialQueue::async(std::function<void()> work) { pool_->start(std::move(work)); }

void SerialQueue::drain() { pool_->waitForDone(); }

}  // namespace platform
