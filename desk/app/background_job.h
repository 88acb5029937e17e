#pragma once
// Work off the GUI thread: the one place the desk starts a thread of its own.
//
// A job runs a function on its own QThread. The function reports progress through the JobProgress it is
// given; progress and the result reach the GUI thread as queued signals, so the window keeps painting.
// A job that needs the database opens its own session inside the function (DbConnection::openLike on a
// DbConnection created there), because a session belongs to the thread that opened it.
//
// While a job runs, the dialog that started it disables its commands and ignores close; running() tells
// it. The job object may be destroyed only after finished(): the destructor waits for the thread.

#include <QObject>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>

class JobProgress {
public:
    // Thread-safe; called from the job's function. total 0 means "busy, no known end".
    virtual void report(qint64 done, qint64 total) = 0;
    virtual ~JobProgress() = default;
};

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<QVariant(JobProgress &)>;

    explicit BackgroundJob(QObject *parent = nullptr);
    ~BackgroundJob() override;

    // Starts `work` on a fresh thread. False (nothing started) while another run is still going.
    bool start(Work work);
    bool running() const { return running_; }
    // The value the last finished run returned.
    QVariant result() const { return result_; }
    // Blocks until the current run ends (tests, and the destructor). True when none runs or it ended in time.
    bool wait(int msecs = -1);

signals:
    // Queued to the thread that owns the job. Reports closer than 50 ms apart are coalesced, except the
    // last one (done == total).
    void progress(qint64 done, qint64 total);
    void finished(const QVariant &result);

private:
    class Thread;
    class Reporter;
    Thread *thread_ = nullptr;
    bool running_ = false;
    QVariant result_;
};
