#pragma once
// The batch that gives every person without a QR image one: GUI-free, run by the settings dialog as a
// background job on a session of its own.
//
// It reads the persons whose image is missing (NULL or empty), makes each image with QrPainter::jpeg (the
// form every other writer stores) and stores it with an UPDATE that also requires the image to be still
// missing, so an image another desk stored meanwhile stays. A failed store does not stop the batch.

#include <QString>

#include <functional>

class DBAccessor;
class JobProgress;

struct QrBatchResult {
    bool readOk = true;  // false: the persons could not be read, nothing was made
    int total = 0;       // persons without an image when the batch started
    int stored = 0;
    int failed = 0;   // no image could be made (a number outside GBK) or its store failed
    int skipped = 0;  // given an image meanwhile

    // "批量生成二维码完成！" when at least one image was stored and none failed; otherwise the failure
    // text, also for a run with nothing to do.
    QString message() const;
    bool succeeded() const { return readOk && stored > 0 && failed == 0; }
};

class QrBatch {
public:
    static constexpr int PreviewIntervalMs = 100;

    // Called with the person number whose image is being made, at most once per PreviewIntervalMs of
    // `clock`; on the batch's thread.
    void setPreview(std::function<void(const QString &empNo)> preview) { preview_ = std::move(preview); }
    // Milliseconds of a monotonic clock (tests inject one); a steady clock by default.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

    // Runs the batch through `dba`; progress (may be null) gets (person, persons).
    QrBatchResult run(DBAccessor &dba, JobProgress *progress);

    static QString readFailureText();  // "对不起，读取人员信息失败，请稍后再试！"

private:
    std::function<void(const QString &)> preview_;
    std::function<qint64()> clock_;
};
