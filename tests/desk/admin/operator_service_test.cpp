// The operator accounts through OperatorService, on SQLite and (when configured) PostgreSQL: the built-in
// administrator, duplicates ignoring case, the role and department choices, the password kept or hashed
// afresh, the conflict of a row deleted meanwhile, hostile text and writes failing inside the database.

#include "admin/operator_service.h"
#include "admin_fixture.h"

#include <gtest/gtest.h>

using admtest::AdminOnBackend;

namespace {

// Covers both an empty role and a role code that has no row, since either way there are no rights
// to copy.
const QString kNoRights = QStringLiteral("对不起，从数据库中获取权限控制串失败，请稍后再试！");
const QString kExists = QStringLiteral("对不起，指定的人员编号已经存在，不能重复！");
const QString kGone = QStringLiteral("对不起，当前编辑的人员记录已经不存在，无法保存！");
// Shared by a failed insert and a failed update. A failed delete has its own text.
const QString kWriteFailed = QStringLiteral("对不起，写入到服务器时出现异常，请稍后再试！");
// Expected for a missing account, a missing name and, on a new account only, a missing password.
const QString kIncomplete = QStringLiteral("对不起，操作员信息输入不完整，请重新输入！");

// The arguments stand in the order the tests vary them, not in the order of OperatorInput, which
// puts the name third and the role last. An empty department code also gets an empty department
// name, which is how the tests express an undecided department.
OperatorInput input(const QString &id, const QString &password, const QString &roleId = QStringLiteral("03"),
                    const QString &departId = QStringLiteral("00"), const QString &name = QStringLiteral("张三"))
{
    return {id, password, name, departId, departId.isEmpty() ? QString() : QStringLiteral("单位本级"), roleId};
}

}  // namespace

TEST_P(AdminOnBackend, TheBuiltInAdministratorIsNeitherEditedNorDeletedInAnyCase)
{
    // Inserted by SQL with the plain password x, so that an overwritten password could be told
    // apart afterwards.
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("ADMIN"), QStringLiteral("x"), QStringLiteral("00"),
                                     QStringLiteral("00")));
    OperatorService s(m->ctx.dba, admtest::quickStore());
    const QStringList before = admtest::operators(*m);
    // The row is stored as ADMIN, so the other two spellings show that the guard does not depend
    // on the letters being typed as stored.
    for (const QString &id : {QStringLiteral("ADMIN"), QStringLiteral("admin"), QStringLiteral("Admin")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(OperatorService::isBuiltInAdmin(id));
        const AdminOutcome edit = s.save(2, input(id, QStringLiteral("new")));
        EXPECT_FALSE(edit.ok);
        EXPECT_EQ(edit.text, QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不用修改！"));
        const AdminOutcome del = s.remove(id);
        EXPECT_FALSE(del.ok);
        EXPECT_EQ(del.text, QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不能删除！"));
    }
    EXPECT_EQ(admtest::operators(*m), before);
    // The operators reader leaves out the password column, so the password needs a check of its
    // own. The refused edits carried "new".
    EXPECT_EQ(admtest::password(*m, QStringLiteral("ADMIN")), QStringLiteral("x"));
}

TEST_P(AdminOnBackend, AddingAnOperatorChecksItsInputAndStoresTheRolesRights)
{
    // The rights of role 05 differ from those addOperator writes by default. Finding them in an
    // operator's row shows that the service took them from the role.
    ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO Role (RoleId, RoleName, RoleNote, Rights) VALUES "
                                       "('05', '接待员', '前台', '0001000000000000')")));
    OperatorService s(m->ctx.dba, admtest::quickStore());
    // The first two cases need this account in place to collide with.
    ASSERT_TRUE(s.save(1, input(QStringLiteral("Bob"), QStringLiteral("pw"))).ok);
    struct Case {
        OperatorInput in;
        QString text;  // "" when it is stored
        QString row;   // the stored row when it is
        const char *why;
    } cases[] = {
        {input("BOB", "pw"), kExists, "", "the same account in other letters"},
        {input(" bob\t", "pw"), kExists, "", "blanks around it"},
        {input("jd01", "pw", ""), kNoRights, "", "no role chosen"},
        {input("jd02", "pw", "77"), kNoRights, "", "a role that is not there"},
        {input("jd03", "pw", "05", ""), "", "jd03|张三|||05|接待员|0001000000000000", "department *未确定*"},
        {input("jd04", "pw", "05", "00"), "", "jd04|张三|00|单位本级|05|接待员|0001000000000000", "department 00"},
        {input("jd05", ""), kIncomplete, "", "a new account needs a password"},
        {input("", "pw"), kIncomplete, "", "no account"},
        {input("jd06", "pw", "05", "00", " \x01 "), kIncomplete, "", "a name of blanks and controls"},
        {input(QString(17, QLatin1Char('a')), "pw"), "“登录账号”的内容过长，请重新输入！", "", "17 characters"},
        {input("x' OR '1'='1", "pw", "05", "", "';DROP Role;--"), "",
         "x' OR '1'='1|';DROP Role;--|||05|接待员|0001000000000000", "quotes are bound"},
        {input(QStringLiteral("jd\x1b") + QChar(0) + QStringLiteral("07"), "pw", "05", ""), "",
         "jd07|张三|||05|接待员|0001000000000000", "control characters go"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Both snapshots are taken anew for each case, because accepted cases add operators that
        // stay for the following ones.
        const QStringList before = admtest::operators(*m);
        const QStringList rolesBefore = admtest::roles(*m);
        OperatorRow saved;
        const AdminOutcome o = s.save(1, c.in, &saved);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.ok, c.text.isEmpty());
        QStringList after = admtest::operators(*m);
        if (o.ok) {
            EXPECT_EQ(after.size(), before.size() + 1);
            EXPECT_TRUE(after.contains(c.row)) << after.join(QLatin1Char('\n')).toStdString();
            // The row handed back must hold the cleaned values, not the typed ones. For the last
            // case that means jd07 without the escape and null characters, so the first two cells
            // to match are jd07|张三.
            EXPECT_EQ(saved.id + QLatin1Char('|') + saved.name, c.row.section(QLatin1Char('|'), 0, 1));
        } else {
            EXPECT_EQ(after, before);
        }
        // One stored name contains a DROP of the Role table. Reading the roles again shows that it
        // was kept as text and not run.
        EXPECT_EQ(admtest::roles(*m), rolesBefore);
    }
}

TEST_P(AdminOnBackend, TwoDesksAddingOneAccountEndInTheDuplicateMessage)
{
    // SQLite holds the write lock from the start of the transaction: no other desk can come between.
    if (m->backend() != Backend::PostgreSQL) GTEST_SKIP() << "only PostgreSQL lets two desks race";
    OperatorService s(m->ctx.dba, admtest::quickStore());
    AdminOutcome o;
    // The other desk's bob is not committed yet, so the duplicate check in save cannot see it. The
    // insert of BOB then waits on the unique key and fails once the other desk commits. This works
    // only if the key treats bob and BOB as equal, otherwise there would be nothing to wait for.
    const bool raced = admtest::raceAnotherDesk(
        *m,
        QStringLiteral("INSERT INTO Operator (OperatorId, OperatorPassword, OperatorName, RoleId) VALUES "
                       "('bob', 'theirs', '他台', '03')"),
        {}, [&] { o = s.save(1, input(QStringLiteral("BOB"), QStringLiteral("pw"))); });
    // If this desk had not waited, the duplicate message could have come from the ordinary check
    // before the insert, and the path through the failed write would remain untested.
    EXPECT_TRUE(raced);
    EXPECT_EQ(o.text, kExists);
    EXPECT_EQ(o.caption, QStringLiteral("错误信息"));
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Operator")), 1);
    // The row that remains must be the other desk's, with its password untouched by the losing
    // save.
    EXPECT_EQ(admtest::password(*m, QStringLiteral("bob")), QStringLiteral("theirs"));
}

TEST_P(AdminOnBackend, AnEditKeepsAnEmptyPasswordAndHashesATypedOneAfresh)
{
    const PasswordStore &store = admtest::quickStore();
    OperatorService s(m->ctx.dba, store);
    ASSERT_TRUE(s.save(1, input(QStringLiteral("jd01"), QStringLiteral("secret"))).ok);
    const QString first = admtest::password(*m, QStringLiteral("jd01"));
    // The prefix names the hash format, so the typed password is not what was stored.
    EXPECT_TRUE(first.startsWith(QLatin1String("pbkdf2-sha256$"))) << first.toStdString();
    EXPECT_TRUE(store.verify(first, QStringLiteral("secret")));

    // Empty box: the stored bytes stay, the rest changes.
    ASSERT_TRUE(
        s.save(2, input(QStringLiteral("JD01"), QString(), QStringLiteral("04"), QString(), QStringLiteral("李四")))
            .ok);
    EXPECT_EQ(admtest::password(*m, QStringLiteral("jd01")), first);
    // The edit was sent for JD01, yet the stored spelling jd01 stays. The rights follow the new
    // role 04, and the empty department clears both the code and the name.
    EXPECT_EQ(admtest::operators(*m), QStringList{QStringLiteral("jd01|李四|||04|查询员|0000010001000000")});

    // An old scrambled value is kept as well while the box stays empty.
    ASSERT_TRUE(
        m->exec(QStringLiteral("UPDATE Operator SET OperatorPassword = 'scrambled~old' WHERE OperatorId = 'jd01'")));
    // Two blanks count as an empty box, so they do not become a password.
    ASSERT_TRUE(s.save(2, input(QStringLiteral("jd01"), QStringLiteral("  "))).ok);
    EXPECT_EQ(admtest::password(*m, QStringLiteral("jd01")), QStringLiteral("scrambled~old"));

    // The same password typed twice: two different hashes, both verifying.
    ASSERT_TRUE(s.save(2, input(QStringLiteral("jd01"), QStringLiteral("secret"))).ok);
    const QString second = admtest::password(*m, QStringLiteral("jd01"));
    ASSERT_TRUE(s.save(2, input(QStringLiteral("jd01"), QStringLiteral("secret"))).ok);
    const QString third = admtest::password(*m, QStringLiteral("jd01"));
    // Equal passwords give different stored texts, so comparing the texts cannot tell whether a
    // password is right. That takes verify, as below.
    EXPECT_NE(second, third);
    EXPECT_NE(second, first);
    EXPECT_TRUE(store.verify(second, QStringLiteral("secret")));
    EXPECT_TRUE(store.verify(third, QStringLiteral("secret")));
}

TEST_P(AdminOnBackend, AnEditOfARowDeletedMeanwhileIsAConflictAndADeleteOfItSucceeds)
{
    OperatorService s(m->ctx.dba, admtest::quickStore());
    // An empty password is allowed on an edit, so the save is not stopped as incomplete and gets
    // as far as finding that the row is gone.
    const AdminOutcome o = s.save(2, input(QStringLiteral("ghost"), QString()));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, kGone);
    EXPECT_EQ(o.caption, QStringLiteral("冲突提示"));
    // The edit must not fall back to inserting the missing operator.
    EXPECT_TRUE(admtest::operators(*m).isEmpty());
    // Unlike the edit, a delete of a missing row counts as done, since the state asked for is
    // already there.
    EXPECT_TRUE(s.remove(QStringLiteral("ghost")).ok);

    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("Bob"), QStringLiteral("x"), QStringLiteral("03"),
                                     QStringLiteral("00")));
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("carl"), QStringLiteral("x"), QStringLiteral("03"),
                                     QStringLiteral("00")));
    // Bob is deleted although typed as bob. The second operator, carl, is there to show that only
    // one row goes.
    EXPECT_TRUE(s.remove(QStringLiteral("bob")).ok);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Operator")), 1);
}

TEST_P(AdminOnBackend, OperatorWritesFailingInsideTheDatabaseChangeNothing)
{
    // This row has to be in place before the triggers, as the one on INSERT would refuse it too.
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("bob"), QStringLiteral("keep"), QStringLiteral("03"),
                                     QStringLiteral("00")));
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_op_ins"), QStringLiteral("INSERT"), QStringLiteral("Operator")));
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_op_upd"), QStringLiteral("UPDATE"), QStringLiteral("Operator")));
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_op_del"), QStringLiteral("DELETE"), QStringLiteral("Operator")));
    OperatorService s(m->ctx.dba, admtest::quickStore());
    const QStringList before = admtest::operators(*m);
    // The account new1 is free, bob exists and the default role 03 is known, so both saves pass
    // the checks and fail only when they write.
    EXPECT_EQ(s.save(1, input(QStringLiteral("new1"), QStringLiteral("pw"))).text, kWriteFailed);
    EXPECT_EQ(s.save(2, input(QStringLiteral("bob"), QStringLiteral("pw"))).text, kWriteFailed);
    const AdminOutcome del = s.remove(QStringLiteral("bob"));
    EXPECT_EQ(del.text, QStringLiteral("对不起，从数据库删除人员记录时出现异常，请稍后再试！"));
    EXPECT_EQ(admtest::operators(*m), before);
    // The refused edit carried the password pw, so finding "keep" shows that no part of the update
    // stayed behind.
    EXPECT_EQ(admtest::password(*m, QStringLiteral("bob")), QStringLiteral("keep"));
}

TEST_P(AdminOnBackend, TheListAndChoicesHoldOddStoredRowsWithoutAPassword)
{
    // Only the account and password are given, so the list has to cope with a row whose name was
    // never filled in.
    ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO Operator (OperatorId, OperatorPassword) VALUES ('nulls', 'pw')")));
    // Neither role 05 nor department 09 exists in this database. The operator must be listed all
    // the same, which a list that required matching rows would fail to do.
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("05"),
                                     QStringLiteral("09")));
    OperatorService s(m->ctx.dba, admtest::quickStore());
    const OperatorListResult list = s.list();
    ASSERT_TRUE(list.outcome.ok);
    ASSERT_EQ(list.rows.size(), 2);
    EXPECT_EQ(list.rows[0].id, QStringLiteral("bob"));
    EXPECT_EQ(list.rows[1].id, QStringLiteral("nulls"));
    // A name without a value arrives as an empty string, not as an error or a skipped row.
    EXPECT_TRUE(list.rows[1].name.isEmpty());
    bool ok = false;
    const QList<AdminChoice> roles = s.roles(&ok);
    EXPECT_TRUE(ok);
    // These are the roles a new database starts with. Role 05, known only from bob's row, is not
    // offered as a choice.
    ASSERT_EQ(roles.size(), 5);
    EXPECT_EQ(roles[0].code + roles[0].name, QStringLiteral("00超级管理员"));
    // Likewise only the built-in department is offered, not the 09 that bob carries.
    EXPECT_EQ(s.departments().size(), 1);
}

// The department and organisation tests belong to the same suite and have no instantiation of
// their own, so they rely on this one being linked into the same program. A second one there would
// run the tests of both files twice. Without a PostgreSQL database, SetUp skips that half.
INSTANTIATE_TEST_SUITE_P(Backends, AdminOnBackend, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         ::meettest::backendParamName);
