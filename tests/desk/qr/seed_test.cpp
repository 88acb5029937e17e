// The seeding used by tests and by the demo tool: the demo set lands whole, once, with QR images that
// read back as the person numbers, on SQLite and (when configured) PostgreSQL; a failure leaves nothing.

#include "desk/data/testdb.h"
#include "desk/support/seed.h"
#include "qr_read.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using testing_support::DemoSet;
using testing_support::SeedReport;

// Runs the demo seeding against a real database and reads the result back with plain SQL. Each
// test gets its own fixture with a TestDb for the backend given as parameter; SetUp opens it or
// skips the test, and the tests then build a set with demoSet, pass it to seedDemoSet over the
// fixture's connection and compare row counts, times and QR images with that same set. The exact
// counts rely on the tables being empty at the start. The separate DemoSet test needs no database
// and checks only the sign-in times computed for a given moment.
class Seeding : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // Asked before open(), so a PostgreSQL that is not configured is reported as skipped and
        // not as failed. Either macro, when it strikes in SetUp, keeps the test body from running.
        if (db.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db.open());
    }

    // Binds fill the question marks in list order. A statement that fails or yields no row gives
    // -1, which no real count can equal, so a broken query does not pass for an empty table.
    int count(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db.conn().database());
        q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    }

    // The order is departments, employees, meetings, participants; the lists compared with it have
    // to keep that order.
    QList<int> tableCounts()
    {
        return {count(QStringLiteral("SELECT count(*) FROM Department")),
                count(QStringLiteral("SELECT count(*) FROM Employee")),
                count(QStringLiteral("SELECT count(*) FROM Meeting")),
                count(QStringLiteral("SELECT count(*) FROM Participants"))};
    }

    // Built from GetParam() as a member initialiser, which works because googletest sets the
    // parameter before it constructs the fixture.
    testdb::TestDb db{GetParam()};
};

TEST_P(Seeding, DemoSetIsWrittenOnceWithReadableQrImages)
{
    const DemoSet d = testing_support::demoSet();
    const SeedReport r = testing_support::seedDemoSet(db.conn().database(), d);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.skipped);
    // One Department row per category, one Employee row per person and a single meeting.
    EXPECT_EQ(tableCounts(),
              (QList<int>{int(d.categories.size()), int(d.persons.size()), 1, int(d.participants.size())}));
    EXPECT_EQ(r.persons, d.persons.size());
    EXPECT_EQ(r.participants, d.participants.size());

    // The meeting is open and not yet ended; its participants are the listed persons, two signed in.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Meeting WHERE ID = ? AND IsClose = 0 AND IsSign = 0"),
                    {r.meetingId}),
              1);
    QSqlQuery q(db.conn().database());
    q.prepare(QStringLiteral("SELECT EndTime FROM Meeting WHERE ID = ?"));
    q.addBindValue(r.meetingId);
    ASSERT_TRUE(q.exec() && q.next());
    const QVariant end = q.value(0);
    // The value may arrive as a QDateTime or as text, depending on the driver, so both forms are
    // turned into a QDateTime before comparing.
    const QDateTime endTime = end.metaType().id() == QMetaType::QDateTime
                                  ? end.toDateTime()
                                  : QDateTime::fromString(end.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_GT(endTime, QDateTime::currentDateTime());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSign = 1 "
                                   "AND SignTime IS NOT NULL"),
                    {r.meetingId}),
              d.signedIn.size());
    // The pre-signed participants carry their own times, none after the moment of the write.
    const QDateTime written = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < d.signedIn.size(); ++i) {
        QSqlQuery t(db.conn().database());
        t.prepare(QStringLiteral("SELECT SignTime FROM Participants WHERE MeetingId = ? AND EmpNo = ?"));
        t.addBindValue(r.meetingId);
        // signedIn and signTimes are parallel lists: entry i of one belongs to entry i of the
        // other.
        t.addBindValue(d.signedIn.at(i));
        ASSERT_TRUE(t.exec() && t.next());
        const QVariant v = t.value(0);
        const QDateTime stored = v.metaType().id() == QMetaType::QDateTime
                                     ? v.toDateTime()
                                     : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A text in another format gives an invalid QDateTime; stopping here shows the raw value
        // instead of a confusing comparison.
        ASSERT_TRUE(stored.isValid()) << v.toString().toStdString();
        EXPECT_LE(stored, written);
        // Qt::ISODate drops the milliseconds. The text form is read to whole seconds, so comparing
        // the QDateTime values directly would fail whenever the set's time carries a fraction.
        EXPECT_EQ(stored.toString(Qt::ISODate), d.signTimes.at(i).toString(Qt::ISODate));
    }
    for (const char *no : {"20240001", "A-1 b"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND EmpNo = ?"),
                        {r.meetingId, QString::fromLatin1(no)}),
                  1)
            << no;
    // ID numbers for the card desk: one of them ends in "X", and one person outside the meeting has one.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM Employee WHERE IdNo = ?"), {QStringLiteral("31010419900725077X")}),
        1);
    // Besides empty ID numbers, the condition also leaves out NULL ones, because a comparison with
    // NULL is not true in SQL.
    EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM Employee e WHERE e.IdNo <> '' AND NOT EXISTS "
                                   "(SELECT 1 FROM Participants p WHERE p.MeetingId = ? AND p.EmpNo = e.EmpNo)"),
                    {r.meetingId}),
              1);
    // Employee holds the department's number and its name side by side; counting each column
    // separately shows whether the two agree for this department.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE DepId = ?"), {QStringLiteral("A-1")}),
              count(QStringLiteral("SELECT count(*) FROM Employee WHERE DepName = ?"), {QStringLiteral("特邀嘉宾")}));

    // The stored QR images hold the person numbers' bytes (GBK: 会 = BB E1, 议 = D2 E9).
    const struct {
        QString empNo;
        // The literal below is split after \xE9 because a hex escape takes in every hex digit that
        // follows: unsplit, the digits 0001 would become part of the escape.
        QByteArray bytes;
    } numbers[] = {{QStringLiteral("20240001"), QByteArray("20240001")},
                   {QStringLiteral("A-1 b"), QByteArray("A-1 b")},
                   {QStringLiteral("会议0001"), QByteArray("\xBB\xE1\xD2\xE9"
                                                           "0001")}};
    for (const auto &n : numbers) {
        QSqlQuery img(db.conn().database());
        img.prepare(QStringLiteral("SELECT QrCodeImg FROM Employee WHERE EmpNo = ?"));
        img.addBindValue(n.empNo);
        ASSERT_TRUE(img.exec() && img.next()) << n.empNo.toStdString();
        // Decodes the stored column itself, so this covers the drawing, the JPEG form and the trip
        // through the database's binary type together.
        EXPECT_EQ(qrtest::readQrJpeg(img.value(0).toByteArray()), n.bytes) << n.empNo.toStdString();
    }

    // A second run finds the persons and writes nothing.
    const QList<int> before = tableCounts();
    // The same set is passed again, so every person is already there: the report must be ok and
    // skipped, with all of them listed in existing.
    const SeedReport again = testing_support::seedDemoSet(db.conn().database(), d);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.skipped);
    EXPECT_EQ(again.existing.size(), d.persons.size());
    EXPECT_EQ(tableCounts(), before);
}

TEST_P(Seeding, AFailureLeavesNothingBehind)
{
    struct Case {
        const char *name;
        // A plain function pointer suffices because the lambdas below capture nothing. Each
        // changes one thing in an otherwise good set.
        void (*spoil)(DemoSet &);
    };
    const Case cases[] = {
        {"duplicate_person", [](DemoSet &d) { d.persons << d.persons.first(); }},
        {"number_without_qr_image", [](DemoSet &d) { d.persons.last().empNo = QString::fromUcs4(U"\U0001F600"); }},
        {"participant_twice", [](DemoSet &d) { d.participants << d.participants.first(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case, so one case's damage does not carry over. The database,
        // however, is shared by the three cases: rows left by one would also upset the next.
        DemoSet d = testing_support::demoSet();
        c.spoil(d);
        const SeedReport r = testing_support::seedDemoSet(db.conn().database(), d);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // Departments count too: even rows that were valid by themselves must be gone after the
        // failure.
        EXPECT_EQ(tableCounts(), (QList<int>{0, 0, 0, 0}));
    }
}

// Whatever the hour of the write, the demo's sign-ins lie before it; once the meeting's first hour is
// over they fall inside it, like people arriving in the morning.
TEST(DemoSet, SignTimesLieBeforeTheWrite)
{
    const QDate day(2026, 3, 9);
    // The start expected for every fixed moment below, whether it lies before, during or after the
    // meeting's first hour.
    const QDateTime begin(day, QTime(8, 0));
    const struct {
        QDateTime now;
        const char *why;
    } cases[] = {
        {QDateTime(day, QTime(0, 0, 30)), "just after midnight, long before the meeting"},
        {QDateTime(day, QTime(7, 59, 59)), "the second before it begins"},
        {QDateTime(day, QTime(8, 0, 1)), "the second after it begins"},
        {QDateTime(day, QTime(8, 10)), "during its first hour"},
        {QDateTime(day, QTime(9, 0)), "its first hour just over"},
        {QDateTime(day, QTime(15, 30)), "the afternoon"},
        {QDateTime(day, QTime(23, 59, 59, 999)), "the end of the day"},
        {QDateTime::currentDateTime(), "the clock"},
    };
    for (const auto &c : cases) {
        const QDateTime &now = c.now;
        SCOPED_TRACE(c.why);
        const DemoSet d = testing_support::demoSet(now);
        ASSERT_EQ(d.signTimes.size(), d.signedIn.size());
        // Guards the two indexed reads in the next check.
        ASSERT_EQ(d.signedIn.size(), 2);
        EXPECT_LT(d.signTimes[0], d.signTimes[1]);
        const QDateTime meetingBegin = d.meeting.begin;
        for (const QDateTime &t : d.signTimes) {
            // Stored to the second: even the truncated time is before now.
            EXPECT_LT(t.addMSecs(-t.time().msec()), now.addMSecs(-now.time().msec()));
            // The bound is inclusive: 09:00 is the first moment that demands sign-ins between
            // 08:00 and 09:00. At 08:10 they need only lie before the write.
            if (now >= meetingBegin.addSecs(3600)) {
                EXPECT_GE(t, meetingBegin);
                EXPECT_LE(t, meetingBegin.addSecs(3600));
            }
        }
        // Leaves out the case that uses the real clock, whose meeting need not fall on the fixed
        // day.
        if (now.date() == day) {
            EXPECT_EQ(meetingBegin, begin);
        }
    }
}

// Both backends are always instantiated and the choice is made in SetUp, so a skipped PostgreSQL
// run stays visible in the test report.
INSTANTIATE_TEST_SUITE_P(Backends, Seeding, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &i) { return testdb::backendName(i.param); });

}  // namespace
