/*
 * Gives a test its own desk context and database, together with direct SQL access to seed and
 * check what the services do. OnBackend::SetUp() builds a MeetDb for the backend under test, skips
 * if that backend is unavailable, and otherwise calls open(), which opens the database, installs
 * the recorder and connects the context. The seeding and counting helpers run through exec() and
 * scalar() on the context's connection, so open() has to succeed before they are used. MeetDb also
 * works without OnBackend when a test fixes its backend itself. MEET_ON_BACKENDS attaches the
 * backends to a suite derived from OnBackend.
 */
#pragma once
// A desk context on a throw-away database with the desk's schema (SQLite always; PostgreSQL when
// TALLYO_TEST_PG is set), a recording messenger, and helpers that seed categories, persons, meetings
// and participants directly.

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/data/testdb.h"
#include "desk/support/desk_db.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace meettest {

class MeetDb {
public:
    explicit MeetDb(Backend backend) : db(backend) {}

    bool unavailable() const { return db.unavailable(); }
    Backend backend() const { return db.backend(); }

    ::testing::AssertionResult open()
    {
        auto r = db.open(true);
        // A failed open is handed back with its own message, and the context stays unconnected.
        if (!r) return r;
        ctx.setMessenger(&msgs);
        return desktest::connectContext(ctx, db);
    }

    // Runs one statement on the desk's connection; ADD_FAILURE on error.
    bool exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(ctx.conn.database());
        bool ok;
        // Statements without values run directly, which suits the trigger and function definitions
        // below; the others are prepared and get their values in order.
        if (binds.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            for (const QVariant &v : binds) q.addBindValue(v);
            // After a failed prepare, exec() is not tried, so lastError() still tells why the
            // prepare failed.
            ok = ok && q.exec();
        }
        if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }

    // First value of the first row as text ("<none>" without a row, "<error>" on failure).
    QString scalar(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(ctx.conn.database());
        q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        // A failure becomes a marker in the text and, unlike in exec(), records no test failure.
        // The comparison in the test then shows the marker.
        if (!q.exec()) return QStringLiteral("<error>");
        if (!q.next()) return QStringLiteral("<none>");
        return q.value(0).toString();
    }

    // The markers from scalar() are not numbers, so toInt() turns them into 0.
    int count(const QString &sql, const QVariantList &binds = {}) { return scalar(sql, binds).toInt(); }

    // A category is a row of Department; its code is what addPerson() takes as depId. No such row
    // is required first, and tests use that for persons without a category.
    bool addCategory(const QString &code, const QString &name)
    {
        return exec(QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"), {code, name});
    }

    // A person; qr null leaves QrCodeImg NULL.
    bool addPerson(const QString &empNo, const QString &name, const QString &depId, const QString &company,
                   const QByteArray &qr = QByteArray())
    {
        // Tests for null, not for emptiness: an array of zero length is still stored as a value,
        // so tests can tell it from a missing image.
        if (qr.isNull())
            return exec(
                QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, Company, Mobile) VALUES (?, ?, ?, ?, ?)"),
                {empNo, name, depId, company, QStringLiteral("13800000000")});
        return exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, Company, Mobile, QrCodeImg) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {empNo, name, depId, company, QStringLiteral("13800000000"), qr});
    }

    // A meeting; returns its id (0 on failure).
    int addMeeting(const QString &title, bool closed = false)
    {
        if (!exec(QStringLiteral(
                      "INSERT INTO Meeting (Title, BeginTime, EndTime, Remark, IsClose) VALUES (?, ?, ?, ?, ?)"),
                  {title, QStringLiteral("2024-05-01 09:00:00"), QStringLiteral("2024-05-01 17:00:00"), QString(),
                   closed ? 1 : 0}))
            return 0;
        // The new row has the highest id, because ids rise and the test is the one writer to its
        // database.
        return scalar(QStringLiteral("SELECT max(ID) FROM Meeting")).toInt();
    }

    // Without signedIn the flags are left to the column defaults. With it, IsSign and SignTime are
    // set together, as a real sign-in needs both.
    bool addParticipant(int meetingId, const QString &empNo, bool signedIn = false)
    {
        if (!signedIn)
            return exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"),
                        {meetingId, empNo});
        return exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime) VALUES (?, ?, 1, ?)"),
                    {meetingId, empNo, QStringLiteral("2024-05-01 09:30:00")});
    }

    int participantCount(int meetingId)
    {
        return count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ?"), {meetingId});
    }

    // Every insert into Participants of that person fails inside the database.
    bool refuseParticipant(const QString &empNo)
    {
        // The number is placed in the SQL text because a trigger body cannot take bound values, so
        // it must not contain a single quote. The trigger name is fixed, which allows one refused
        // person per database.
        if (db.backend() == Backend::SQLite)
            return exec(QStringLiteral("CREATE TRIGGER refuse_participant BEFORE INSERT ON Participants "
                                       "WHEN NEW.EmpNo = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(empNo));
        // PostgreSQL wants the check in a function, which must exist before the trigger names it.
        // RETURN NEW lets the rows of other persons through.
        return exec(QStringLiteral("CREATE FUNCTION refuse_participant() RETURNS trigger AS $f$ BEGIN "
                                   "IF NEW.EmpNo = '%1' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END "
                                   "$f$ LANGUAGE plpgsql")
                        .arg(empNo)) &&
               exec(QStringLiteral("CREATE TRIGGER refuse_participant BEFORE INSERT ON Participants "
                                   "FOR EACH ROW EXECUTE FUNCTION refuse_participant()"));
    }

    // Declared before ctx, so it is destroyed after the context that is connected to it.
    testdb::TestDb db;
    AppContext ctx;
    RecordingMessenger msgs;
};

// Backends a test runs on: SQLite always, PostgreSQL when configured.
class OnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m = std::make_unique<MeetDb>(GetParam());
        // The skip returns from this function alone. A derived SetUp() that goes on working must
        // check IsSkipped() first.
        if (m->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(m->open());
    }
    std::unique_ptr<MeetDb> m;
};

// The result becomes part of the test name, where gtest accepts letters, digits and underscores.
inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

// Both backends are listed whatever the configuration is. An unconfigured PostgreSQL then appears
// as skipped instead of missing from the results.
#define MEET_ON_BACKENDS(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), \
                             ::meettest::backendParamName)

}  // namespace meettest
