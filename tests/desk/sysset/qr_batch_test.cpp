// The QR batch on both backends: only persons without an image get one (the JPEG every writer stores), an
// image given meanwhile stays, a number that cannot be encoded fails alone, and the preview is limited in
// rate.

#include "app/background_job.h"
#include "data/dbaccessor.h"
#include "desk/data/testdb.h"
#include "desk/support/seed.h"
#include "qr/qr_painter.h"
#include "sysset/qr_batch.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the QR batch on each backend and compares the images in Employee with what QrPainter::jpeg
// gives for the same number. A test seeds persons with or without an image, lets QrBatch::run work
// through the accessor, and then checks the counts of the result and the stored bytes. Where
// timing or a second writer matters, the test sets its own clock and preview, so the outcome does
// not depend on real time. The helpers use queries of their own on the same connection.
class QrBatchTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<testdb::TestDb>(GetParam());
        if (db->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db->open());
        dba = std::make_unique<DBAccessor>(&db->conn(), 30);
    }

    void person(const QString &empNo, bool withQr)
    {
        testing_support::SeedPerson p;
        p.empNo = empNo;
        p.name = QStringLiteral("姓名") + empNo;
        p.withQr = withQr;
        QString error;
        ASSERT_TRUE(testing_support::seedPerson(db->conn().database(), p, &error)) << error.toStdString();
    }
    // Stores an image of zero bytes, which is not NULL. The literal for it differs between the
    // backends, so it goes into the statement as text and only the number is bound.
    void emptyImage(const QString &empNo)
    {
        QSqlQuery q(db->conn().database());
        const QString empty = GetParam() == Backend::SQLite ? QStringLiteral("X''") : QStringLiteral("''::bytea");
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE Employee SET QrCodeImg = %1 WHERE EmpNo = ?").arg(empty)));
        q.addBindValue(empNo);
        ASSERT_TRUE(q.exec());
    }
    // A missing person or a failed query gives a text instead of a null value, so a check for a
    // null image cannot pass by accident.
    QVariant image(const QString &empNo)
    {
        QSqlQuery q(db->conn().database());
        q.prepare(QStringLiteral("SELECT QrCodeImg FROM Employee WHERE EmpNo = ?"));
        q.addBindValue(empNo);
        if (!q.exec() || !q.next()) return QStringLiteral("<no row>");
        return q.value(0);
    }

    std::unique_ptr<testdb::TestDb> db;
    std::unique_ptr<DBAccessor> dba;
};

TEST_P(QrBatchTest, OnlyMissingImagesAreMadeAndASecondRunFails)
{
    person(QStringLiteral("1001"), false);
    person(QStringLiteral("1002"), false);
    emptyImage(QStringLiteral("1002"));
    person(QStringLiteral("1003"), true);
    const QVariant present = image(QStringLiteral("1003"));
    // The present image is marked, so that any replacement of it would show.
    {
        QSqlQuery q(db->conn().database());
        q.prepare(QStringLiteral("UPDATE Employee SET QrCodeImg = ? WHERE EmpNo = ?"));
        q.addBindValue(QByteArray("kept"));
        q.addBindValue(QStringLiteral("1003"));
        ASSERT_TRUE(q.exec());
    }
    ASSERT_FALSE(present.isNull());

    QrBatch batch;
    const QrBatchResult r = batch.run(*dba, nullptr);
    EXPECT_TRUE(r.readOk);
    // 1001 has no image and 1002 an empty one; both count as missing. 1003 is not part of the
    // total.
    EXPECT_EQ(r.total, 2);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(r.message(), QStringLiteral("批量生成二维码完成！"));
    EXPECT_EQ(image(QStringLiteral("1001")).toByteArray(), QrPainter::jpeg(QStringLiteral("1001")));
    EXPECT_EQ(image(QStringLiteral("1002")).toByteArray(), QrPainter::jpeg(QStringLiteral("1002")));
    EXPECT_EQ(image(QStringLiteral("1003")).toByteArray(), QByteArray("kept"));

    // Nobody is left without an image now. A total of 0 gives the failure message although no
    // person failed.
    const QrBatchResult second = batch.run(*dba, nullptr);
    EXPECT_EQ(second.total, 0);
    EXPECT_EQ(second.stored, 0);
    EXPECT_EQ(second.message(), QStringLiteral("对不起，生成二维码失败，请稍后再试！"));
}

TEST_P(QrBatchTest, ANumberOutsideGbkFailsAloneAndTheRestIsStored)
{
    person(QStringLiteral("2001"), false);
    // This character has no GBK code, so the number cannot be encoded. It is seeded between two
    // good ones, and 2003 shows that the batch goes on after a failure.
    person(QStringLiteral("2002\U0001F600"), false);
    person(QStringLiteral("2003"), false);
    const QrBatchResult r = QrBatch().run(*dba, nullptr);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.failed, 1);
    // One failed person is enough for the failure message, even with two images stored.
    EXPECT_EQ(r.message(), QStringLiteral("对不起，生成二维码失败，请稍后再试！"));
    EXPECT_EQ(image(QStringLiteral("2003")).toByteArray(), QrPainter::jpeg(QStringLiteral("2003")));
    EXPECT_TRUE(image(QStringLiteral("2002\U0001F600")).isNull());
}

// Another writer gives a person an image while the batch runs: that image stays, and the person counts as
// skipped, not stored.
TEST_P(QrBatchTest, AnImageGivenMeanwhileStays)
{
    person(QStringLiteral("3001"), false);
    person(QStringLiteral("3002"), false);
    // A second connection to the same database plays the other writer.
    auto other = db->reopen();
    QrBatch batch;
    // The preview for 3001 is called inside run, before 3002 has had its turn. The write made here
    // therefore falls between the choice of persons and the storing of 3002.
    batch.setPreview([&](const QString &empNo) {
        if (empNo != QLatin1String("3001")) return;
        QSqlQuery q(other->database());
        q.prepare(QStringLiteral("UPDATE Employee SET QrCodeImg = ? WHERE EmpNo = ?"));
        q.addBindValue(QByteArray("theirs"));
        q.addBindValue(QStringLiteral("3002"));
        EXPECT_TRUE(q.exec());
    });
    qint64 t = 0;
    // Each reading is a second later than the one before, so the rate limit does not hold back the
    // preview this test relies on.
    batch.setClock([&] { return t += 1000; });
    const QrBatchResult r = batch.run(*dba, nullptr);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(image(QStringLiteral("3002")).toByteArray(), QByteArray("theirs"));
}

TEST_P(QrBatchTest, PreviewAtMostTenTimesASecondAndProgressPerPerson)
{
    for (int i = 0; i < 10; ++i) person(QStringLiteral("40%1").arg(i), false);
    struct Recorder : JobProgress {
        QList<QPair<qint64, qint64>> calls;
        void report(qint64 done, qint64 total) override { calls.append({done, total}); }
    } progress;
    QStringList shown;
    qint64 t = 0;
    QrBatch batch;
    // Each reading returns the time and then moves it on by 30 ms. After the preview at 0 the
    // readings at 30, 60 and 90 are too early, and 120 is the first at least 100 ms later; 210 is
    // only 90 after that, so 240 is next. The last person, at 270, is not shown.
    batch.setClock([&] {
        const qint64 now = t;
        t += 30;
        return now;
    });
    batch.setPreview([&](const QString &empNo) { shown << empNo; });
    const QrBatchResult r = batch.run(*dba, &progress);
    EXPECT_EQ(r.stored, 10);
    // Persons at 0, 30, ..., 270 ms: shown at 0, 120 and 240.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("400"), QStringLiteral("404"), QStringLiteral("408")}));
    // Progress is not held back by the rate limit: ten persons give ten reports, from 1 to 10.
    ASSERT_EQ(progress.calls.size(), 10);
    EXPECT_EQ(progress.calls.first(), (QPair<qint64, qint64>{1, 10}));
    EXPECT_EQ(progress.calls.last(), (QPair<qint64, qint64>{10, 10}));
}

INSTANTIATE_TEST_SUITE_P(Backends, QrBatchTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             return std::string(testdb::backendName(info.param));
                         });

}  // namespace
