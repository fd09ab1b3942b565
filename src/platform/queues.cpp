#include "platform/queues.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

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

}  // namespace

void runInBackground(QueuePriority priority, std::function<void()> work) {
    QThreadPool& pool = priority == QueuePriority::utility ? utilityPool() : *QThreadPool::globalInstance();
    pool.start(std::move(work));
}

void onMain(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

SerialQueue::SerialQueue(QString name) : name_(std::move(name)), pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(1);
    pool_->setObjectName(name_);
}

SerialQueue::~SerialQueue() { pool_->waitForDone(); }

void SerialQueue::async(std::function<void()> work) { pool_->start(std::move(work)); }

void SerialQueue::drain() { pool_->waitForDone(); }

}  // namespace platform
