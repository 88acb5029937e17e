// The person categories through CategoryService, on SQLite and (when configured) PostgreSQL: the codes
// and names an add takes or refuses, a rename that moves the persons, the conflict and access messages,
// and the delete of a category with its persons and their participations. Failures are injected inside
// the database by triggers.

#include "category_fixture.h"
#include "persons/category_service.h"
#include "util/text.h"

#include <gtest/gtest.h>

using cattest::CategoryOnBackend;

namespace {

// A status of Failed comes with kAccess when the read fails and with kUpdateFailed when the write
// does. The status alone cannot tell these apart, so the tests compare the texts as well.
const QString kInvalidCode = QStringLiteral("必须输入合适的分类编号（两位字符），请重新输入！");
const QString kAccess = QStringLiteral("对不起，访问数据库失败，请稍后再试！");
const QString kConflict = QStringLiteral("对不起，正在编辑的记录被其他操作员删除，无法保存！");
const QString kUpdateFailed = QStringLiteral("对不起，更新到数据库失败，请稍后再试！");

using Status = CategoryOutcome::Status;

}  // namespace

// Runs one table of codes and names through a single service. The rows build on each other: every
// accepted code stays in Department for the rows after it, so a new Status::Done row needs a code
// that no earlier row has stored.
TEST_P(CategoryOnBackend, AddTakesCodesOfAtMostSixGbkBytesAndRefusesTakenOnes)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("01"), QStringLiteral("嘉宾")));
    CategoryService service(m->ctx.dba);
    const QString longPaste(10000, QLatin1Char('x'));
    struct Case {
        QString code;
        QString name;
        Status want;
        QString stored;  // the code as stored when added
        const char *why;
    } cases[] = {
        {"02", "工作人员", Status::Done, "02", "two digits"},
        {"A-1", "特邀嘉宾", Status::Done, "A-1", "a dash is part of a code"},
        {"ABCDEF", "", Status::Done, "ABCDEF", "six bytes, and the name may be empty"},
        {"北京市", "", Status::Done, "北京市", "three hanzi are six GBK bytes"},
        {" 03\t", "记者", Status::Done, "03", "blanks at both ends go"},
        {QStringLiteral("0") + QChar(0) + QStringLiteral("4\x1b"), "", Status::Done, "04", "NUL and ESC go silently"},
        {"';--", "' OR '1'='1", Status::Done, "';--", "quotes are bound, not pasted"},
        {"", "空", Status::InvalidCode, "", "empty"},
        {"  ", "空", Status::InvalidCode, "", "only blanks"},
        {QStringLiteral("\x01\x02"), "空", Status::InvalidCode, "", "only control characters"},
        {"ABCDEFG", "长", Status::InvalidCode, "ABCDEFG", "seven bytes"},
        {"北京市区", "长", Status::InvalidCode, "北京市区", "four hanzi are eight bytes"},
        {"' OR '1'='1", "", Status::InvalidCode, "' OR '1'='1", "an injection is only a long code"},
        {longPaste, "", Status::InvalidCode, longPaste, "a 10 kB paste"},
        {"05", QString(33, QChar(0x5B57)), Status::NameTooLong, "05", "33 characters of name"},
        {"01", "重复", Status::Exists, "01", "the code is taken"},
    };
    // Accepted rows are checked against the stored code, refused ones against the status and the
    // unchanged table. The stored field is not read for a refused row. As an example of an
    // accepted one, the code made of 0, NUL, 4 and ESC is four characters long and must come back
    // as 04.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Taken anew for each case, since the accepted cases before it have added rows of their
        // own.
        const QStringList before = cattest::categoryRows(*m);
        const CategoryOutcome o = service.add(c.code, c.name);
        EXPECT_EQ(o.status, c.want);
        if (c.want == Status::Done) {
            // A successful add brings no message text, unlike a successful remove, which carries
            // one.
            EXPECT_TRUE(o.text.isEmpty());
            EXPECT_EQ(o.saved.code, c.stored);
            // Looks the row up by exact code and trimmed name, so blanks left in either column
            // would give a count of 0. A NULL name would not match the comparison either, so an
            // empty name has to be stored as an empty string.
            EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ? AND DepName = ?"),
                               {c.stored, trimmed(c.name)}),
                      1);
            continue;
        }
        EXPECT_EQ(cattest::categoryRows(*m), before) << "a refused add changes nothing";
        switch (c.want) {
        case Status::InvalidCode:
            EXPECT_EQ(o.text, kInvalidCode);
            EXPECT_EQ(o.caption, QStringLiteral("操作提示"));
            EXPECT_EQ(o.icon, MsgIcon::Information);
            break;
        case Status::Exists:
            EXPECT_EQ(o.text, QStringLiteral("对不起，指定的分类编号已经存在，请重新输入！"));
            EXPECT_EQ(o.caption, QStringLiteral("错误信息"));
            EXPECT_EQ(o.icon, MsgIcon::Error);
            break;
        // Reached by Status::NameTooLong, the one refusal whose wording is not pinned here. It
        // only has to say something.
        default:
            EXPECT_FALSE(o.text.isEmpty());
        }
    }
    // 32 characters of name are the most the column holds.
    EXPECT_TRUE(service.add(QStringLiteral("06"), QString(32, QChar(0x5B57))).ok());
}

TEST_P(CategoryOnBackend, RenameMovesOnlyThatCategorysPersonsAndKeepsTheirNameCopies)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A"), QStringLiteral("嘉宾")));
    ASSERT_TRUE(m->addCategory(QStringLiteral("C"), QStringLiteral("工作人员")));
    ASSERT_TRUE(cattest::addPerson(*m, QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("嘉宾")));
    // The copy held by p2 already differs from the category's name. A rename that rewrote the
    // copies would show on this row whether it wrote the old name or the new one.
    ASSERT_TRUE(cattest::addPerson(*m, QStringLiteral("p2"), QStringLiteral("A"), QStringLiteral("旧名")));
    ASSERT_TRUE(cattest::addPerson(*m, QStringLiteral("p3"), QStringLiteral("C"), QStringLiteral("工作人员")));
    CategoryService service(m->ctx.dba);

    // The first argument is the stored code that finds the row, the other two are the new code and
    // name. The blanks around B are trimmed before saving, so the persons must carry B exactly or
    // they would no longer match their category.
    const CategoryOutcome o = service.edit(QStringLiteral("A"), QStringLiteral(" B "), QStringLiteral("贵宾"));
    ASSERT_TRUE(o.ok()) << o.text.toStdString();
    EXPECT_EQ(o.saved.code, QStringLiteral("B"));
    EXPECT_EQ(cattest::categoryRows(*m), QStringList({"B=贵宾", "C=工作人员"}));
    // Both persons of A follow to B and keep their own copies, and p3 in C is not touched.
    EXPECT_EQ(cattest::personRows(*m), QStringList({"p1:B:嘉宾", "p2:B:旧名", "p3:C:工作人员"}));

    // A code another category has is refused before anything is written.
    const CategoryOutcome taken = service.edit(QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("x"));
    // The status is the same as for an add with a taken code, but the text is edit's own and
    // speaks of the newly given code.
    EXPECT_EQ(taken.status, Status::Exists);
    EXPECT_EQ(taken.text, QStringLiteral("对不起，重新指定的分类编号已经存在，请重新输入！"));
    EXPECT_EQ(taken.caption, QStringLiteral("错误信息"));
    // The code left as it was is no clash with itself: only the name changes.
    EXPECT_TRUE(service.edit(QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("贵客")).ok());
    EXPECT_EQ(cattest::categoryRows(*m), QStringList({"B=贵客", "C=工作人员"}));
    EXPECT_EQ(cattest::personRows(*m), QStringList({"p1:B:嘉宾", "p2:B:旧名", "p3:C:工作人员"}));
    // The editor's checks hold for a rename too.
    EXPECT_EQ(service.edit(QStringLiteral("B"), QStringLiteral("北京市区"), QString()).text, kInvalidCode);
}

// A rename writes to two tables, Department and Employee. This test makes the Employee write fail
// and expects the Department row to keep its old code and name too, so the two writes must stand
// or fall together.
TEST_P(CategoryOnBackend, RenameThatFailsInsideTheDatabaseChangesNothing)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A"), QStringLiteral("嘉宾")));
    // The rename needs a person to move. The trigger works row by row, so without p1 it would not
    // fire and the edit would go through.
    ASSERT_TRUE(cattest::addPerson(*m, QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("嘉宾")));
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_move"), QStringLiteral("UPDATE"), QStringLiteral("Employee")));
    CategoryService service(m->ctx.dba);

    const CategoryOutcome o = service.edit(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("贵宾"));
    EXPECT_EQ(o.status, Status::Failed);
    EXPECT_EQ(o.text, kUpdateFailed);
    EXPECT_EQ(o.caption, QStringLiteral("错误信息"));
    EXPECT_EQ(o.icon, MsgIcon::Error);
    // If the category had been saved without its persons, this would read B=贵宾 while p1 still
    // pointed at A.
    EXPECT_EQ(cattest::categoryRows(*m), QStringList({"A=嘉宾"}));
    EXPECT_EQ(cattest::personRows(*m), QStringList({"p1:A:嘉宾"}));
}

// Takes edit through three situations that must not be confused: the row is missing at the read,
// the row is missing at the update, and the read itself fails. The first two are a conflict, the
// last is an access failure. The steps share one database and run in this order, because the
// trigger and the renamed table stay in force once they are set up.
TEST_P(CategoryOnBackend, ConflictOnlyWhenTheRowIsGoneAndAccessTextWhenTheReadFails)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A"), QStringLiteral("嘉宾")));
    ASSERT_TRUE(m->addCategory(QStringLiteral("C"), QStringLiteral("工作人员")));
    // Gives the second situation a person to move from C to D, so that a half-done rename would
    // leave a trace.
    ASSERT_TRUE(cattest::addPerson(*m, QStringLiteral("p1"), QStringLiteral("C"), QStringLiteral("工作人员")));
    CategoryService service(m->ctx.dba);

    // Deleted by another desk before the save.
    ASSERT_TRUE(m->exec(QStringLiteral("DELETE FROM Department WHERE DepId = 'A'")));
    const CategoryOutcome gone = service.edit(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("x"));
    EXPECT_EQ(gone.status, Status::Conflict);
    EXPECT_EQ(gone.text, kConflict);
    EXPECT_EQ(gone.caption, QStringLiteral("冲突提示"));
    EXPECT_EQ(gone.icon, MsgIcon::Error);
    // The edit of a missing category must not bring it back under its new code, so no row B
    // appears.
    EXPECT_EQ(cattest::categoryRows(*m), QStringList({"C=工作人员"}));

    // Gone between the read and the update: the update changes no row, so nothing is written, the
    // persons' move included.
    ASSERT_TRUE(cattest::addTrigger(*m, QStringLiteral("skip_category"), QStringLiteral("UPDATE"),
                                    QStringLiteral("Department"), false));
    // The row of C is still there for the read, but the trigger makes the update succeed with no
    // row changed. The service therefore has to look at the number of changed rows, as the absence
    // of a database error proves nothing here.
    const CategoryOutcome vanished = service.edit(QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("x"));
    EXPECT_EQ(vanished.status, Status::Conflict);
    EXPECT_EQ(vanished.text, kConflict);
    EXPECT_EQ(cattest::personRows(*m), QStringList({"p1:C:工作人员"}));

    // A read that fails is no proof the row is gone.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Department RENAME TO DepartmentAway")));
    m->ctx.dba.forgetColumns();
    // Both calls run before the loop body does, edit first and then add. They need the table for
    // their checks, so each must report the failed read and not a conflict or an accepted code.
    for (const CategoryOutcome &o : {service.edit(QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("x")),
                                     service.add(QStringLiteral("E"), QStringLiteral("x"))}) {
        EXPECT_EQ(o.status, Status::Failed);
        EXPECT_EQ(o.text, kAccess);
        EXPECT_EQ(o.caption, QStringLiteral("错误信息"));
        EXPECT_EQ(o.icon, MsgIcon::Error);
    }
    const CategoryList list = service.list();
    // An empty list alone could also mean that there are no categories. The outcome that comes
    // with the rows is what tells a caller that the read failed.
    EXPECT_TRUE(list.rows.isEmpty());
    EXPECT_EQ(list.outcome.text, QStringLiteral("对不起，从服务器读分类列表失败，请稍后再试！"));
    EXPECT_EQ(list.outcome.caption, QStringLiteral("错误信息"));
    EXPECT_EQ(list.outcome.icon, MsgIcon::Error);
}

// Tries the delete twice on the same data: first with a trigger that makes it fail part way, then
// with the trigger gone.
TEST_P(CategoryOnBackend, DeleteRemovesTheCategoryItsPersonsAndTheirRowsInEveryMeetingOnly)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A"), QStringLiteral("嘉宾")));
    ASSERT_TRUE(m->addCategory(QStringLiteral("C"), QStringLiteral("工作人员")));
    // x1 has the code Z, for which no category exists. It must survive, which shows that the
    // delete goes by the given code and does not sweep up persons without a category.
    const char *people[][2] = {{"a1", "A"}, {"a2", "A"}, {"c1", "C"}, {"x1", "Z"}};
    for (const auto &p : people)
        ASSERT_TRUE(cattest::addPerson(*m, QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), QString()));
    const int m1 = m->addMeeting(QStringLiteral("年会"));
    const int m2 = m->addMeeting(QStringLiteral("旧会"), true);
    ASSERT_GT(m1, 0);
    ASSERT_GT(m2, 0);
    const struct {
        int meeting;
        const char *empNo;
    } joins[] = {{m1, "a1"}, {m2, "a1"}, {m1, "a2"}, {m1, "c1"}, {m2, "c1"}, {m2, "x1"}};
    for (const auto &j : joins) ASSERT_TRUE(m->addParticipant(j.meeting, QString::fromUtf8(j.empNo), true));
    CategoryService service(m->ctx.dba);

    // A failure inside the database leaves every table as it was.
    ASSERT_TRUE(
        cattest::addTrigger(*m, QStringLiteral("refuse_delete"), QStringLiteral("DELETE"), QStringLiteral("Employee")));
    // The snapshots are taken once all the data is in place and just before the refused delete, so
    // that any difference afterwards comes from the service.
    const QStringList categories = cattest::categoryRows(*m);
    const QStringList persons = cattest::personRows(*m);
    const QStringList participants = cattest::participantRows(*m);
    // Only deletes on Employee are refused. Participations or the category row removed earlier in
    // the same call must therefore come back, which the three comparisons below check.
    const CategoryOutcome refused = service.remove(QStringLiteral("A"));
    EXPECT_EQ(refused.status, Status::Failed);
    EXPECT_EQ(refused.text, QStringLiteral("删除该分类失败，请稍候再试！"));
    EXPECT_EQ(refused.caption, QStringLiteral("提示"));
    EXPECT_EQ(refused.icon, MsgIcon::Information);
    EXPECT_EQ(cattest::categoryRows(*m), categories);
    EXPECT_EQ(cattest::personRows(*m), persons);
    EXPECT_EQ(cattest::participantRows(*m), participants);

    // The second delete can only succeed without the trigger. PostgreSQL names triggers per table
    // and needs the ON part, which SQLite does not accept.
    if (m->backend() == Backend::SQLite)
        ASSERT_TRUE(m->exec(QStringLiteral("DROP TRIGGER refuse_delete")));
    else
        ASSERT_TRUE(m->exec(QStringLiteral("DROP TRIGGER refuse_delete ON Employee")));
    const CategoryOutcome o = service.remove(QStringLiteral("A"));
    ASSERT_TRUE(o.ok()) << o.text.toStdString();
    EXPECT_EQ(o.text, QStringLiteral("删除人员分类成功！"));
    EXPECT_EQ(o.caption, QStringLiteral("提示"));
    EXPECT_EQ(cattest::categoryRows(*m), QStringList({"C=工作人员"}));
    // The part after the last colon is empty because these persons were added with no copy of the
    // category name.
    EXPECT_EQ(cattest::personRows(*m), QStringList({"c1:C:", "x1:Z:"}));
    const QString c1 = QStringLiteral(":c1"), x1 = QStringLiteral(":x1");
    // participantRows sorts by meeting and then by number, so this list expects the first meeting
    // to have the lower id.
    EXPECT_EQ(cattest::participantRows(*m),
              QStringList({QString::number(m1) + c1, QString::number(m2) + c1, QString::number(m2) + x1}));
}

MEET_ON_BACKENDS(CategoryOnBackend);
