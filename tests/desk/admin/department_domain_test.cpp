// The departments through DepartmentService and the organisation record through DomainService, on both
// backends: the "00" guards, duplicates, renames, the operators' copies, the conflict of a row deleted
// meanwhile, the six columns the organisation dialog writes and what a failed save leaves.

#include "admin/department_service.h"
#include "admin/domain_service.h"
#include "admin_fixture.h"
#include "records/entities.h"

#include <gtest/gtest.h>

using admtest::AdminOnBackend;

namespace {

// Expected when the database refuses the insert of a new department. A refused update and a
// refused delete each have a text of their own, written out where they are checked.
const QString kAccess = QStringLiteral("对不起，访问数据库失败，请稍后再试！");

}  // namespace

// The cases run in order on one database and build on each other. Code 0, stored by the third
// case, is what makes the later rename of 01 to 0 a clash, so moving or removing an accepted case
// changes what the following ones meet.
TEST_P(AdminOnBackend, DepartmentsCheckTheirCodesAndGuardTheOrganisation)
{
    DepartmentService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("01"), QStringLiteral("办公室")).ok);
    // Mode 1 adds and mode 2 edits the row named by oldId. An empty text means the save is
    // expected to succeed.
    const struct {
        int mode;
        const char *oldId;
        QString code;
        const char *name;
        QString text;
        const char *why;
    } cases[] = {
        {1, "", "00", "又一个", "对不起，指定的部门代码已经存在，请重新输入！", "a new 00 is a duplicate"},
        {1, "", "01", "重复", "对不起，指定的部门代码已经存在，请重新输入！", "duplicate"},
        {1, "", "0", "一位", "", "one character; 0 is not 00"},
        {1, "", " ", "空", "必须输入合适的部门代码（两位字符），请重新输入！", "empty code"},
        {1, "", "123", "长", "“部门代码”的内容过长，请重新输入！", "three characters"},
        {1, "", "'1", "x' OR '1'='1", "", "quotes are bound"},
        {1, "", QStringLiteral("\x1b") + QStringLiteral("9"), "", "", "an empty name, a control character"},
        {2, "00", "00", "改名", "对不起，单位本级为系统内置的部门代码，不用进行编辑！", "00 is not edited"},
        {2, "01", "0", "改", "对不起，重新指定的部门代码已经存在，请重新输入！", "renamed to a taken code"},
        {2, "01", "01", "综合办", "", "a name-only rename skips the check"},
        {2, "77", "78", "无", "对不起，正在编辑的记录被其他操作员删除，无法保存！", "deleted meanwhile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QStringList before = admtest::departments(*m);
        const AdminOutcome o = s.save(c.mode, QLatin1String(c.oldId), c.code, QString::fromUtf8(c.name));
        EXPECT_EQ(o.text, c.text);
        // Refused cases must leave the table as it was. What the accepted ones stored is compared
        // in one go after the loop.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(admtest::departments(*m), before);
        }
    }
    // The code typed as an escape character and 9 is stored as plain 9, with its empty name kept.
    // The rename from 77 to 78 left no row under either code.
    EXPECT_EQ(admtest::departments(*m),
              (QStringList{QStringLiteral("'1|x' OR '1'='1"), QStringLiteral("0|一位"), QStringLiteral("00|单位本级"),
                           QStringLiteral("01|综合办"), QStringLiteral("9|")}));
    const AdminOutcome del = s.remove(QStringLiteral("00"));
    EXPECT_EQ(del.text, QStringLiteral("对不起，单位本级为系统内置的部门代码，不能删除！"));
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM OperatorClass WHERE DepartId = '00'")), 1);
}

TEST_P(AdminOnBackend, OperatorsKeepTheirDepartmentCopies)
{
    DepartmentService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("01"), QStringLiteral("办公室")).ok);
    ASSERT_TRUE(admtest::addOperator(*m, QStringLiteral("jd01"), QStringLiteral("pw"), QStringLiteral("03"),
                                     QStringLiteral("01")));
    // The operator's copy reads 01 and 部门01, not the department's real name 办公室, so a save that
    // refreshed the copies would show up even without a change of code.
    const QStringList ops = admtest::operators(*m);
    ASSERT_TRUE(s.save(2, QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("会务部")).ok);
    EXPECT_EQ(admtest::operators(*m), ops);
    ASSERT_TRUE(s.remove(QStringLiteral("02")).ok);
    // Only the built-in row is left, while the operator still carries 01, a code that no longer
    // exists in the table.
    EXPECT_EQ(admtest::departments(*m), QStringList{QStringLiteral("00|单位本级")});
    EXPECT_EQ(admtest::operators(*m), ops);
}

TEST_P(AdminOnBackend, DepartmentWritesFailingInsideTheDatabaseChangeNothing)
{
    DepartmentService s(m->ctx.dba);
    ASSERT_TRUE(s.save(1, QString(), QStringLiteral("01"), QStringLiteral("办公室")).ok);
    // The triggers come after the first save, because the one on INSERT would refuse department 01
    // as well.
    for (const char *event : {"INSERT", "UPDATE", "DELETE"})
        ASSERT_TRUE(cattest::addTrigger(*m, QStringLiteral("refuse_dep_") + QLatin1String(event), QLatin1String(event),
                                        QStringLiteral("OperatorClass")));
    const QStringList before = admtest::departments(*m);
    // Codes 02 and 03 are free and 01 exists, so the requests pass the service's own checks and
    // fail only at the write itself.
    EXPECT_EQ(s.save(1, QString(), QStringLiteral("02"), QStringLiteral("会务部")).text, kAccess);
    EXPECT_EQ(s.save(2, QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("x")).text,
              QStringLiteral("对不起，更新到数据库失败，请稍后再试！"));
    EXPECT_EQ(s.remove(QStringLiteral("01")).text, QStringLiteral("对不起，删除选中的部门记录失败！"));
    EXPECT_EQ(admtest::departments(*m), before);
}

TEST_P(AdminOnBackend, TheOrganisationSaveWritesSixColumnsAndTheRecordInPlace)
{
    // The area columns and the month get recognisable values because the save must not touch them.
    // Mode 7 is neither of the two the cases choose, so it can only survive by being kept.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Domain SET DomainCode = '', Address = '', Telephone = '', Contact = '', "
                                       "AreaCode = '3301', AreaName = '杭州', CurrentYYYYMM = '202401', "
                                       "ManageMode = '7'")));
    // One record is handed to each save, so after the loop it shows what the last successful case
    // put there.
    TDomain d;
    DomainService s(m->ctx.dba);
    // The input order is code, name, address, telephone, contact and mode, while the stored row
    // has the two area columns after the name and the month before the mode. C1 with 路1号, 0571, 王五
    // and mode 1 thus reads C1|新单位|3301|杭州|路1号|0571|王五|202401|1.
    const struct {
        DomainInput in;
        QString text;
        const char *row;  // the stored row
        const char *why;
    } cases[] = {
        {{"A1", "", "", "", "", "1"},
         "单位名称不能为空，请重新输入！",
         "|未设置使用单位|3301|杭州||||202401|7",
         "an empty name"},
        {{"", "新单位", "", "", "", ""}, "", "|新单位|3301|杭州||||202401|7", "no mode chosen keeps 7"},
        {{"C1", "新单位", "路1号", "0571", "王五", "1"},
         "",
         "C1|新单位|3301|杭州|路1号|0571|王五|202401|1",
         "互联网版"},
        {{"C1", "新单位", "", "", "", "0"}, "", "C1|新单位|3301|杭州||||202401|0", "局域网/单机版, others empty"},
        {{"x' OR '1'='1", "';DROP TABLE Domain;--", "", "", "", "0"},
         "",
         "x' OR '1'='1|';DROP TABLE Domain;--|3301|杭州||||202401|0",
         "quotes are bound"},
        {{"C\x01", "名\x1b", "", "", "", "0"}, "", "C|名|3301|杭州||||202401|0", "controls go"},
        {{"", "n", "", "", QString(17, QChar(0x4E00)), "0"},
         "“联 系 人”的内容过长，请重新输入！",
         "C|名|3301|杭州||||202401|0",
         "17 characters of contact"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const AdminOutcome o = s.save(c.in, d);
        EXPECT_EQ(o.text, c.text);
        // For a refused case the expected row is the one the case before it left. Comparing the
        // whole list also shows that no second row was added.
        EXPECT_EQ(admtest::domain(*m), QStringList{QString::fromUtf8(c.row)});
    }
    // The last case, named n, was refused for its contact, so the record still holds the name from
    // the case before it.
    EXPECT_EQ(d.f_DomainName(), QStringLiteral("名"));
    EXPECT_EQ(d.f_ManageMode(), QStringLiteral("0"));

    // A failed save leaves the table and the record in memory as they were.
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_dom"), QStringLiteral("UPDATE"), QStringLiteral("Domain")));
    const QStringList before = admtest::domain(*m);
    // The input is valid, so the save gets as far as the UPDATE, which the trigger refuses.
    // Neither Z nor 失败 may reach the record.
    const AdminOutcome o = s.save({"Z", "失败", "", "", "", "1"}, d);
    EXPECT_EQ(o.text, QStringLiteral("对不起，修改单位信息到数据库失败，请稍候再试！"));
    EXPECT_EQ(admtest::domain(*m), before);
    EXPECT_EQ(d.f_DomainName(), QStringLiteral("名"));
    EXPECT_EQ(d.f_DomainCode(), QStringLiteral("C"));
}
