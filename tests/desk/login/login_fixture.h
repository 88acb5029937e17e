#pragma once
// A desk context on a throw-away database with the desk's schema (SQLite in a temporary folder, or a
// fresh schema on the PostgreSQL server named by TALLYO_TEST_PG), a recording messenger and a password
// store with few rounds. Seeded operators:
//   ADMIN   hash of "admin123"         role 00
//   LEGACY  old scramble of "123456"   role 01, Rights "1111000011110000"
//   BROKEN  "0G10" (malformed)
//   NOPW    empty stored password

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/data/testdb.h"
#include "desk/support/desk_db.h"
#include "login/password_store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace logintest {

inline void ensureGuiApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_desk_login";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the SQL module's globals are gone before a static application object
    // would run its clean-up routines, which then touch them.
    static QApplication *app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

inline const QString kScrambleKey = QStringLiteral("qe#&905tgk");

class DeskDb {
public:
    explicit DeskDb(Backend backend) : db(backend) {}

    bool unavailable() const { return db.unavailable(); }

    // Opens the database into ctx.conn and seeds the operators.
    ::testing::AssertionResult open(bool seed = true)
    {
        auto r = db.open(true);
        if (!r) return r;
        ctx.setMessenger(&msgs);
        r = desktest::connectContext(ctx, db);
        if (!r) return r;
        if (seed) {
            if (!addOperator("ADMIN", store.hash(QStringLiteral("admin123")), "00", "0111111111111000"))
                return ::testing::AssertionFailure() << "seed ADMIN";
            if (!addOperator("LEGACY", QStringLiteral("5AFA4858AAE62D"), "01", "1111000011110000"))
                return ::testing::AssertionFailure() << "seed LEGACY";
            if (!addOperator("BROKEN", QStringLiteral("0G10"), "01", "1111111111111111"))
                return ::testing::AssertionFailure() << "seed BROKEN";
            if (!addOperator("NOPW", QString(), "03", "0001000010100000"))
                return ::testing::AssertionFailure() << "seed NOPW";
        }
        return ::testing::AssertionSuccess();
    }

    bool addOperator(const char *id, const QString &password, const char *role, const char *rights)
    {
        return ctx.dba.ExecuteSql(
            QStringLiteral("INSERT INTO Operator (OperatorId, OperatorName, OperatorPassword, RoleId, RoleName, "
                           "DepartId, DepartName, Rights) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::fromLatin1(id), QStringLiteral("名字") + QString::fromLatin1(id), password,
             QString::fromLatin1(role), QStringLiteral("角色"), QStringLiteral("00"), QStringLiteral("单位本级"),
             QString::fromLatin1(rights)});
    }

    // One column of one operator row, read through a second connection (what another desk would see).
    QString column(const QString &id, const QString &col)
    {
        auto other = db.reopen();
        QSqlQuery q(other->database());
        q.prepare(QStringLiteral("SELECT %1 FROM Operator WHERE OperatorId = ?").arg(col));
        q.addBindValue(id);
        if (!q.exec() || !q.next()) return QStringLiteral("<no row>");
        return q.value(0).toString();
    }

    // All columns of one operator row joined, for before/after comparisons.
    QString row(const QString &id, bool withPassword)
    {
        QStringList cols = {QStringLiteral("OperatorId"), QStringLiteral("OperatorName"), QStringLiteral("RoleId"),
                            QStringLiteral("RoleName"),   QStringLiteral("DepartId"),     QStringLiteral("DepartName"),
                            QStringLiteral("Rights")};
        if (withPassword) cols << QStringLiteral("OperatorPassword");
        QStringList out;
        for (const QString &c : cols) out << column(id, c);
        return out.join(QLatin1Char('|'));
    }

    int operatorCount()
    {
        QString n;
        return ctx.dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator"), {}, n) ? n.toInt() : -1;
    }

    // Makes writes of one kind to table Operator fail (SQLite only), e.g. "UPDATE" or "INSERT".
    bool failWrites(const char *kind)
    {
        QSqlQuery q(ctx.conn.database());
        return q.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON Operator BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END")
                          .arg(QString::fromLatin1(kind)));
    }

    // First: the widgets need a QApplication, not the QCoreApplication the test database would make.
    struct GuiApp {
        GuiApp() { ensureGuiApp(); }
    } gui;
    testdb::TestDb db;
    AppContext ctx;
    RecordingMessenger msgs;
    PasswordStore store{kScrambleKey, 10};
};

// Backends to run a test on: SQLite always, PostgreSQL when configured.
class OnBackend : public ::testing::TestWithParam<Backend> {};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

}  // namespace logintest
