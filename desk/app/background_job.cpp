/*
 * Runs one piece of work at a time on its own thread and brings progress and result back to the
 * job's thread as signals. The finished thread object is kept until the next start or the
 * destructor.
 */
#include "app/background_job.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>

class BackgroundJob::Reporter : public JobProgress {
public:
    explicit Reporter(BackgroundJob *job) : job_(job) { clock_.start(); }
    void report(qint64 done, qint64 total) override
    {
        QMutexLocker lock(&mutex_);
        // The first report and the final one (200 of 200) always pass; others within 50 ms of the
        // last one sent are dropped.
        const bool last = total > 0 && done >= total;
        if (!last && sent_ && clock_.elapsed() < 50) return;
        sent_ = true;
        clock_.restart();
        QMetaObject::invokeMethod(
            job_, [job = job_, done, total] { emit job->progress(done, total); }, Qt::QueuedConnection);
    }

private:
    BackgroundJob *job_;
    QMutex mutex_;
    QElapsedTimer clock_;
    bool sent_ = false;
};

class BackgroundJob::Thread : public QThread {
public:
    Thread(BackgroundJob *job, Work work) : job_(job), work_(std::move(work)) {}
    void run() override
    {
        Reporter reporter(job_);
        value = work_(reporter);
    }
    QVariant value;

private:
    BackgroundJob *job_;
    Work work_;
};

BackgroundJob::BackgroundJob(QObject *parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    // The worker holds a pointer to this job, so the destructor blocks until the work has
    // returned.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool BackgroundJob::start(Work work)
{
    if (running_) return false;
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    running_ = true;
    thread_ = new Thread(this, std::move(work));
    Thread *t = thread_;
    // Delivered in this object's thread after the work returned; progress reports queued before it
    // arrive first.
    connect(t, &QThread::finished, this, [this, t] {
        if (t != thread_) return;
        result_ = t->value;
        running_ = false;
        emit finished(result_);
    });
    t->start();
    return true;
}

bool BackgroundJob::wait(int msecs)
{
    // True means the thread has ended or none was started. running_ and finished() follow only
    // when the job's event loop delivers the queued call.
    if (!thread_) return true;
    return thread_->wait(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
}
