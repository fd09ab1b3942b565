/*
 * Queues jobs from the test's thread and checks where and in what order they run; they write to
 * its locals by reference, so each test waits before reading.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/queues.h"
#include "support/wait.h"

TEST(Queues, SerialQueueRunsItsWorkInOrderOffTheMainThread) {
    platform::SerialQueue q("stitch");
    std::vector<int> order;
    std::mutex m;
    std::atomic<bool> offMain{true};
    QThread* main = QThread::currentThread();
    for (int i = 0; i < 200; ++i)
        q.async([&, i] {
            if (QThread::currentThread() == main) offMain = false;
            std::lock_guard lock(m);
            order.push_back(i);
        });
    // The checks below read order without the lock, so all 200 jobs must have finished here.
    q.drain();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(q.name(), "stitch");
}

TEST(Queues, ResultsHopBackToTheMainThreadOnALaterTurn) {
    QThread* main = QThread::currentThread();
    for (auto priority : {platform::QueuePriority::userInitiated, platform::QueuePriority::utility}) {
        std::atomic<bool> ranOnMain{false}, done{false};
        platform::runInBackground(priority, [&] {
            EXPECT_NE(QThread::currentThread(), main);
            platform::onMain([&] {
                ranOnMain = QThread::currentThread() == main;
                // Set last, so once the wait sees it, ranOnMain already holds its result.
                done = true;
            });
        });
        // The inner callback needs this same thread, so the wait must let it run rather than
        // block.
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
        EXPECT_TRUE(ranOnMain);
    }
}
