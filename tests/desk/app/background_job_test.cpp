/*
 * Runs work functions through a background job and checks what reaches the starting thread:
 * progress reports, then one result. The same job object is reused after finishing, and destroying
 * it during a run must block until the work ends.
 */
#include "app/background_job.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

TEST(BackgroundJob, RunsOffTheGuiThreadAndReportsProgressThenTheResult)
{
    BackgroundJob job;
    QSignalSpy progress(&job, &BackgroundJob::progress);
    QSignalSpy finished(&job, &BackgroundJob::finished);
    QThread *workThread = nullptr;
    ASSERT_TRUE(job.start([&](JobProgress &p) {
        workThread = QThread::currentThread();
        p.report(0, 0);
        for (int i = 1; i <= 1000; ++i) p.report(i, 1000);
        return QVariant(42);
    }));
    EXPECT_TRUE(job.running());
    // A second start while the first runs is refused.
    EXPECT_FALSE(job.start([](JobProgress &) { return QVariant(); }));
    // wait() runs the event loop, which lets signals from the worker thread be delivered here.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(job.running());
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(finished.at(0).at(0).toInt(), 42);
    EXPECT_EQ(job.result().toInt(), 42);
    // Reports are coalesced, but the first and the last always arrive, the last before finished().
    ASSERT_GE(progress.size(), 2);
    // The work makes 1001 reports, one of (0, 0) and 1000 counted ones, so fewer signals prove
    // that some were merged.
    EXPECT_LT(progress.size(), 1001);
    EXPECT_EQ(progress.first().at(1).toLongLong(), 0);
    EXPECT_EQ(progress.last().at(0).toLongLong(), 1000);
    EXPECT_EQ(progress.last().at(1).toLongLong(), 1000);

    // The job can run again once finished.
    ASSERT_TRUE(job.start([](JobProgress &) { return QVariant(QStringLiteral("again")); }));
    // wait() needs a new emission; the finished() already recorded does not satisfy it.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(job.result().toString(), QStringLiteral("again"));
}

TEST(BackgroundJob, DestroyingARunningJobWaitsForIt)
{
    std::atomic<bool> done{false};
    {
        BackgroundJob job;
        job.start([&](JobProgress &) {
            QThread::msleep(50);
            done = true;
            return QVariant();
        });
    }
    // The 50 ms sleep keeps the work busy when the block ends, so the flag is set only if the
    // destructor waited.
    EXPECT_TRUE(done.load());
}
