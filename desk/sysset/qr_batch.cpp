/*
 * Collects the person numbers first, then previews, paints and stores them one by one, each with
 * its own UPDATE. Every person handled adds to exactly one of stored, skipped and failed, so after
 * a full run the three add up to total. Those counts alone choose the closing message.
 */
#include "sysset/qr_batch.h"

#include "app/background_job.h"
#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "qr/qr_painter.h"

#include <QElapsedTimer>
#include <QStringList>

QString QrBatchResult::message() const
{
    return succeeded() ? QStringLiteral("批量生成二维码完成！")
                       : QStringLiteral("对不起，生成二维码失败，请稍后再试！");
}

QString QrBatch::readFailureText()
{
    return QStringLiteral("对不起，读取人员信息失败，请稍后再试！");
}

QrBatchResult QrBatch::run(DBAccessor &dba, JobProgress *progress)
{
    QrBatchResult r;
    QElapsedTimer steady;
    steady.start();
    const auto now = [&]() -> qint64 { return clock_ ? clock_() : steady.elapsed(); };

    // Only the numbers are read: the images present are not needed, and they are most of the table.
    Dataset ds;
    if (!dba.ReadDataset(QStringLiteral("SELECT EmpNo FROM Employee WHERE QrCodeImg IS NULL OR "
                                        "LENGTH(QrCodeImg) = 0 ORDER BY EmpNo"),
                         ds)) {
        r.readOk = false;
        return r;
    }
    QStringList numbers;
    for (ds.first(); !ds.eof(); ds.next()) numbers << ds.asString(QStringLiteral("EmpNo"));
    r.total = static_cast<int>(numbers.size());

    bool previewed = false;
    qint64 lastPreview = 0;
    const QString update = QStringLiteral("UPDATE Employee SET QrCodeImg = ? WHERE EmpNo = ? AND "
                                          "(QrCodeImg IS NULL OR LENGTH(QrCodeImg) = 0)");
    for (int i = 0; i < r.total; ++i) {
        const QString &empNo = numbers.at(i);
        if (progress) progress->report(i + 1, r.total);
        if (preview_) {
            const qint64 t = now();
            // The flag lets the first person through at once, since the default clock starts near
            // 0. After a preview at 40 ms the next comes at 140 ms or later.
            if (!previewed || t - lastPreview >= PreviewIntervalMs) {
                previewed = true;
                lastPreview = t;
                preview_(empNo);
            }
        }
        const QByteArray jpeg = QrPainter::jpeg(empNo);
        // Without this check an empty image would be written, and the row would still count as
        // missing one.
        if (jpeg.isEmpty()) {
            ++r.failed;
            continue;
        }
        int rows = 0;
        // Zero rows is no error: the WHERE clause no longer matched, because the image was filled
        // or the person removed since the SELECT.
        if (!dba.ExecuteCommand(update, {jpeg, empNo}, &rows))
            ++r.failed;
        else if (rows == 0)
            ++r.skipped;
        else
            ++r.stored;
    }
    return r;
}
