// The roles through RoleService on both backends: the built-in guards, the rights a new role gets and its id,
// the copy of the rights to the role's operators in one transaction, and the ids running out.

#include "admin/role_service.h"
#include "admin_fixture.h"
#include "app/rights.h"

#include <gtest/gtest.h>

using admtest::AdminOnBackend;

namespace {

// Expected both when the database refuses a write and when an edit names a role that no longer
// exists.
const QString kWriteFailed = QStringLiteral("对不起，写入到服务器时出现异常，请稍后再试！");
// Expected only when no id is left to give, which keeps that case apart from a failed write.
const QString kNoId = QStringLiteral("对不起，确定角色编号时出现异常，请稍后再试！");

// Yields positions 2 to 13, which compose into "0111111111111000" when a role is saved with
// everything ticked.
QList<int> allBoxes()
{
    QList<int> out;
    for (const Rights::RoleBox &b : Rights::kRoleBoxes) out << b.pos;
    return out;
}

}  // namespace

// The first argument of save() selects the operation: 1 adds a role and takes an empty id, 2 edits
// the role whose id is given. The fixture already holds roles 00 to 04, so the role added here
// becomes 05, the first one that may be both edited and deleted.
TEST_P(AdminOnBackend, BuiltInRolesAreGuarded)
{
    RoleService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("接待员"), QStringLiteral("前台"), {4}).ok);
    const struct {
        const char *id;
        bool edit;
        bool remove;
    } cases[] = {
        {"00", false, false}, {"01", false, false}, {"02", true, false}, {"04", true, false}, {"05", true, true}};
    // The static canEdit() and canDelete() must agree with what save() and remove() really do, so
    // each id is put through both. Roles 02 and 04 show that the two guards differ: they can be
    // edited but not deleted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QLatin1String(c.id);
        EXPECT_EQ(RoleService::canEdit(id), c.edit);
        EXPECT_EQ(RoleService::canDelete(id), c.remove);
        const QStringList before = admtest::roles(*m);
        const AdminOutcome edit = s.save(2, id, QStringLiteral("改名"), QStringLiteral("说明"), {2});
        EXPECT_EQ(edit.ok, c.edit);
        if (!c.edit) {
            EXPECT_EQ(edit.text, QStringLiteral("对不起，编号01为系统管理员角色，不能修改！"));
            // Comparing the whole role list shows that a refused edit changed neither the target
            // row nor another one. Role 00 gets the same text as 01, although the text names only
            // 01.
            EXPECT_EQ(admtest::roles(*m), before);
        }
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const int before = m->count(QStringLiteral("SELECT count(*) FROM Role"));
        const AdminOutcome del = s.remove(QLatin1String(c.id));
        EXPECT_EQ(del.ok, c.remove);
        if (!c.remove) {
            EXPECT_EQ(del.text, QStringLiteral("对不起，编号00-04为内置角色，不能删除！"));
        }
        // Only 05 lowers the count, from 6 to 5; a refused delete leaves it as it was.
        EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Role")), before - (c.remove ? 1 : 0));
    }
}

TEST_P(AdminOnBackend, ANewRoleTakesTheSmallestFreeIdAndOnlyItsTickedRights)
{
    RoleService s(m->ctx.dba);
    // The cases build on each other, so their order matters. Each stored role takes the next id,
    // while a refused one uses none: after 07 come two refusals, and the next stored role is 08. A
    // note of only blanks counts as missing, control characters are dropped from name and note,
    // quotes and SQL text are stored as typed, and a 17-character name is too long.
    const struct {
        QList<int> boxes;
        const char *name;
        const char *note;
        QString text;
        const char *row;  // the stored row when it is stored
    } cases[] = {
        {{4}, "接待员", "前台", "", "05|接待员|前台|0001000000000000"},
        {{2}, "人员", "只管人员", "", "06|人员|只管人员|0100000000000000"},
        {allBoxes(), "全部", "所有功能", "", "07|全部|所有功能|0111111111111000"},
        {{}, "无权", "说明", "对不起，未指定角色权限，请至少设置一项权限！", ""},
        {{2}, "无说明", " \t", "对不起，角色信息输入不完整，请重新输入！", ""},
        {{2}, "x' OR '1'='1", "';DROP TABLE Role;--", "", "08|x' OR '1'='1|';DROP TABLE Role;--|0100000000000000"},
        {{2}, "名\x1b称", "说\x07明", "", "09|名称|说明|0100000000000000"},
        {{2}, "一二三四五六七八九十一二三四五六七", "长", "“角色名称”的内容过长，请重新输入！", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = admtest::roles(*m);
        RoleRow saved;
        const AdminOutcome o =
            s.save(1, QString(), QString::fromUtf8(c.name), QString::fromUtf8(c.note), c.boxes, &saved);
        EXPECT_EQ(o.text, c.text);
        const QStringList after = admtest::roles(*m);
        // An empty expected text stands for success, and then exactly one row must be added.
        // Otherwise the list must equal the one taken before the call.
        if (c.text.isEmpty()) {
            EXPECT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.last(), QString::fromUtf8(c.row));
            // The id handed back through the last argument must be the one stored, which is the
            // first two characters of the row.
            EXPECT_EQ(saved.id, after.last().left(2));
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // Adding roles must not create operators as a side effect.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Operator")), 0);
}

// An operator row carries its own copy of the role name and rights. Editing the role refreshes
// only the rights of operators with that role id: positions {3, 4} turn jd01's copy into
// "0011000000000000", while its role name stays 角色05. The operator in role 03 is left alone.
TEST_P(AdminOnBackend, ARoleEditCopiesItsRightsToItsOperatorsButNotItsName)
{
    RoleService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("接待员"), QStringLiteral("前台"), {4}).ok);
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("jd01"), QStringLiteral("pw"), QStringLiteral("05"),
                                     QStringLiteral("00"), QStringLiteral("0001000000000000")));
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("other"), QStringLiteral("pw"), QStringLiteral("03"),
                                     QStringLiteral("00"), QStringLiteral("0001000010100000")));
    ASSERT_TRUE(s.save(2, QStringLiteral("05"), QStringLiteral("迎宾"), QStringLiteral("前台"), {3, 4}).ok);
    EXPECT_EQ(admtest::roles(*m).last(), QStringLiteral("05|迎宾|前台|0011000000000000"));
    EXPECT_EQ(admtest::operators(*m),
              (QStringList{QStringLiteral("jd01|名jd01|00|部门00|05|角色05|0011000000000000"),
                           QStringLiteral("other|名other|00|部门00|03|角色03|0001000010100000")}));

    // The operators' update failing inside the database leaves the role as it was too.
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_op_upd"), QStringLiteral("UPDATE"), QStringLiteral("Operator")));
    // Taken after the trigger is in place and after the successful edit, so these lists are what a
    // rolled-back save must return to.
    const QStringList roles = admtest::roles(*m);
    const QStringList ops = admtest::operators(*m);
    const AdminOutcome o = s.save(2, QStringLiteral("05"), QStringLiteral("再改"), QStringLiteral("前台"), {2});
    EXPECT_EQ(o.text, kWriteFailed);
    EXPECT_EQ(o.caption, QStringLiteral("错误信息"));
    // The trigger refuses only the operator update. Were the two writes not in one transaction,
    // the role would already show its new name and rights here while jd01 kept the old ones.
    EXPECT_EQ(admtest::roles(*m), roles);
    EXPECT_EQ(admtest::operators(*m), ops);

    // A role deleted meanwhile saves nothing.
    EXPECT_EQ(s.save(2, QStringLiteral("77"), QStringLiteral("无"), QStringLiteral("无"), {2}).text, kWriteFailed);
    EXPECT_EQ(admtest::roles(*m), roles);
}

TEST_P(AdminOnBackend, DeletingAUsedRoleLeavesItsOperatorsCopies)
{
    RoleService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("接待员"), QStringLiteral("前台"), {4}).ok);
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("jd01"), QStringLiteral("pw"), QStringLiteral("05"),
                                     QStringLiteral("01"), QStringLiteral("0001000000000000")));
    // The operator keeps role id 05, the role name and the rights after the role row is gone, so
    // the whole row is compared and not just the count.
    const QStringList ops = admtest::operators(*m);
    ASSERT_TRUE(s.remove(QStringLiteral("05")).ok);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Role WHERE RoleId = '05'")), 0);
    EXPECT_EQ(admtest::operators(*m), ops);
    // A role already gone is deleted all the same.
    EXPECT_TRUE(s.remove(QStringLiteral("05")).ok);
}

TEST_P(AdminOnBackend, ANewRoleWhoseIdAnotherDeskTakesMeanwhileGetsTheNextOne)
{
    // SQLite holds the write lock from the start of the transaction: no other desk can come between.
    if (m->backend() != Backend::PostgreSQL) GTEST_SKIP() << "only PostgreSQL lets two desks race";
    RoleService s(m->ctx.dba);
    RoleRow saved;
    AdminOutcome o;
    // The other desk's insert takes 05 while save() is under way. The returned flag has to be
    // checked, because without a real collision the save would simply get 05 and prove nothing.
    const bool raced = admtest::raceAnotherDesk(
        *m,
        QStringLiteral("INSERT INTO Role (RoleId, RoleName, RoleNote, Rights) VALUES "
                       "('05', '他台', '另一台', '0100000000000000')"),
        {}, [&] { o = s.save(1, QString(), QStringLiteral("接待员"), QStringLiteral("前台"), {4}, &saved); });
    EXPECT_TRUE(raced);
    // The collision stays hidden from the user: the save succeeds with the next id and reports no
    // text.
    EXPECT_EQ(o.text, QString());
    EXPECT_EQ(saved.id, QStringLiteral("06"));
    // mid(5) skips the built-in roles 00 to 04, leaving the other desk's row and the new one.
    EXPECT_EQ(admtest::roles(*m).mid(5), (QStringList{QStringLiteral("05|他台|另一台|0100000000000000"),
                                                      QStringLiteral("06|接待员|前台|0001000000000000")}));
}

TEST_P(AdminOnBackend, NewRolesFailCleanlyWhenTheIdsRunOutOrTheWriteFails)
{
    RoleService s(m->ctx.dba);
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_role_ins"), QStringLiteral("INSERT"), QStringLiteral("Role")));
    const QStringList before = admtest::roles(*m);
    // Ids are still free here, so the refused insert must give the write text and not the one for
    // a missing id.
    EXPECT_EQ(s.save(1, QString(), QStringLiteral("新"), QStringLiteral("新"), {2}).text, kWriteFailed);
    EXPECT_EQ(admtest::roles(*m), before);
    // The trigger has to go before the table is filled, or the inserts below would be refused too.
    // PostgreSQL needs the table name to drop a trigger, SQLite does not.
    if (m->backend() == Backend::SQLite)
        ASSERT_TRUE(m->exec(QStringLiteral("DROP TRIGGER refuse_role_ins")));
    else
        ASSERT_TRUE(m->exec(QStringLiteral("DROP TRIGGER refuse_role_ins ON Role")));

    // Fills 05 to 99, zero-padded to two digits. With the five built-in roles that makes 100 rows,
    // so no two-digit id is left.
    for (int i = 5; i < 100; ++i)
        ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO Role (RoleId, RoleName, RoleNote, Rights) VALUES (?, ?, ?, ?)"),
                            {QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("r"),
                             QStringLiteral("n"), QStringLiteral("0100000000000000")}));
    const AdminOutcome o = s.save(1, QString(), QStringLiteral("满"), QStringLiteral("满"), {2});
    EXPECT_EQ(o.text, kNoId);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Role")), 100);
}
