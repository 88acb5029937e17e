#pragma once
// The category tests' database: the meeting tests' desk context on a throw-away database (SQLite always,
// PostgreSQL when TALLYO_TEST_PG is set), with readers of Department and Employee and the failures the
// tests inject inside the database.

#include "desk/meetings/meetings_fixture.h"

#include <QStringList>

namespace cattest {

// A person of category depId carrying its own copy of the category name.
inline bool addPerson(meettest::MeetDb &m, const QString &empNo, const QString &depId, const QString &depName)
{
    return m.exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, DepName) VALUES (?, ?, ?, ?)"),
                  {empNo, QStringLiteral("姓名") + empNo, depId, depName});
}

// "code=name" of every category, in code order.
inline QStringList categoryRows(meettest::MeetDb &m)
{
    QStringList out;
    QSqlQuery q(m.ctx.conn.database());
    if (!q.exec(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"))) return {"<error>"};
    while (q.next()) out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return out;
}

// "number:code:name copy" of every person, in number order.
inline QStringList personRows(meettest::MeetDb &m)
{
    QStringList out;
    QSqlQuery q(m.ctx.conn.database());
    if (!q.exec(QStringLiteral("SELECT EmpNo, DepId, DepName FROM Employee ORDER BY EmpNo"))) return {"<error>"};
    while (q.next())
        out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':') +
                   q.value(2).toString();
    return out;
}

// "meeting:number" of every participation, ordered.
inline QStringList participantRows(meettest::MeetDb &m)
{
    QStringList out;
    QSqlQuery q(m.ctx.conn.database());
    if (!q.exec(QStringLiteral("SELECT MeetingId, EmpNo FROM Participants ORDER BY MeetingId, EmpNo")))
        return {"<error>"};
    while (q.next()) out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
    return out;
}

// A trigger named name on table for event ("UPDATE", "DELETE", ...). abort: the statement fails inside
// the database; otherwise the row is skipped silently, so the statement changes no row and succeeds.
inline bool addTrigger(meettest::MeetDb &m, const QString &name, const QString &event, const QString &table,
                       bool abort = true)
{
    if (m.backend() == Backend::SQLite)
        return m.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(%4); END")
                          .arg(name, event, table,
                               abort ? QStringLiteral("ABORT, 'refused by the test'") : QStringLiteral("IGNORE")));
    return m.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $f$ BEGIN %2 END $f$ LANGUAGE plpgsql")
                      .arg(name, abort ? QStringLiteral("RAISE EXCEPTION 'refused by the test';")
                                       : QStringLiteral("RETURN NULL;"))) &&
           m.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                      .arg(name, event, table));
}

// Backends a category test runs on.
class CategoryOnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m = std::make_unique<meettest::MeetDb>(GetParam());
        if (m->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(m->open());
    }
    std::unique_ptr<meettest::MeetDb> m;
};

}  // namespace cattest
