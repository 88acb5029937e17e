#pragma once
// The administration tests' database: the meeting tests' desk context on a throw-away database (SQLite
// always, PostgreSQL when TALLYO_TEST_PG is set), a quick password store, readers of the four tables and
// the triggers that make writes fail inside the database.

#include "desk/meetings/meetings_fixture.h"
#include "desk/persons/category_fixture.h"
#include "data/dbconnection.h"
#include "login/password_store.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>

#include <future>
#include <memory>

namespace admtest {

// Few rounds, so the tests hash quickly; the program uses the standard count.
inline const PasswordStore &quickStore()
{
    static const PasswordStore store(QStringLiteral("qe#&905tgk"), 1000);
    return store;
}

inline bool addOperator(meettest::MeetDb &m, const QString &id, const QString &password, const QString &roleId,
                        const QString &departId, const QString &rights = QStringLiteral("0111111111111000"))
{
    return m.exec(QStringLiteral("INSERT INTO Operator (OperatorId, OperatorName, OperatorPassword, RoleId, RoleName, "
                                 "DepartId, DepartName, Rights) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, QStringLiteral("名") + id, password, roleId, QStringLiteral("角色") + roleId, departId,
                   QStringLiteral("部门") + departId, rights});
}

// Rows of a table as "a|b|c" in key order, for before/after comparisons.
inline QStringList rows(meettest::MeetDb &m, const QString &sql)
{
    QStringList out;
    QSqlQuery q(m.ctx.conn.database());
    if (!q.exec(sql)) return {QStringLiteral("<error>")};
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline QStringList operators(meettest::MeetDb &m)
{
    return rows(m, QStringLiteral("SELECT OperatorId, OperatorName, DepartId, DepartName, RoleId, RoleName, Rights "
                                  "FROM Operator ORDER BY OperatorId"));
}
inline QStringList roles(meettest::MeetDb &m)
{
    return rows(m, QStringLiteral("SELECT RoleId, RoleName, RoleNote, Rights FROM Role ORDER BY RoleId"));
}
inline QStringList departments(meettest::MeetDb &m)
{
    return rows(m, QStringLiteral("SELECT DepartId, DepartName FROM OperatorClass ORDER BY DepartId"));
}
inline QStringList domain(meettest::MeetDb &m)
{
    return rows(m, QStringLiteral("SELECT DomainCode, DomainName, AreaCode, AreaName, Address, Telephone, Contact, "
                                  "CurrentYYYYMM, ManageMode FROM Domain"));
}
inline QString password(meettest::MeetDb &m, const QString &id)
{
    return m.scalar(QStringLiteral("SELECT OperatorPassword FROM Operator WHERE OperatorId = ?"), {id});
}

// Runs thisDesk while another desk, on a PostgreSQL connection of its own, holds an uncommitted insert (sql
// with binds). The other desk commits as soon as this desk's connection waits for its lock (at the latest
// after 10 s), so this desk does not see the row when it reads and meets it on the unique key when it
// writes. Returns whether this desk did wait, that is whether the race took place.
template<class F>
bool raceAnotherDesk(meettest::MeetDb &m, const QString &sql, const QVariantList &binds, F &&thisDesk)
{
    const QString pid = m.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    std::promise<QString> inserted;  // "" once the other desk's row is written, else what failed
    bool waited = false;
    const auto otherDesk = [&] {
        DbConnection conn;
        if (!conn.openPostgres(m.db.pgParams())) {
            inserted.set_value(conn.lastError());
            return;
        }
        QSqlQuery q(conn.database());
        bool ok = q.exec(QStringLiteral("BEGIN")) && q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        ok = ok && q.exec();
        inserted.set_value(ok ? QString() : q.lastError().text() + QLatin1Char(' '));
        if (!ok) return;
        QSqlQuery lock(conn.database());
        for (QDeadlineTimer deadline(10000); !waited && !deadline.hasExpired(); QThread::msleep(5))
            waited =
                lock.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = %1 AND NOT granted").arg(pid)) &&
                lock.next() && lock.value(0).toInt() > 0;
        q.exec(QStringLiteral("COMMIT"));
    };
    std::unique_ptr<QThread> other(QThread::create(otherDesk));
    std::future<QString> started = inserted.get_future();
    other->start();
    const QString error = started.get();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    if (error.isEmpty()) thisDesk();
    EXPECT_TRUE(other->wait(QDeadlineTimer(30000)));
    return waited;
}

// Backends an administration test runs on.
class AdminOnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m = std::make_unique<meettest::MeetDb>(GetParam());
        if (m->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(m->open());
    }
    std::unique_ptr<meettest::MeetDb> m;
};

}  // namespace admtest
