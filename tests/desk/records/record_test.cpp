// Record members, column tables and the dataset side of a record (no database).

#include "records/entities.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Moves values between record members and in-memory datasets and checks which part of a column
// each operation follows. A column has a value member (ff_) and a flag member (flag_); the f_
// setter fills the value and raises the flag together. SaveToCds goes by the flag, CloneTo copies
// the value whatever the flag says, and ReadFromCds derives the flag from whether the field is
// null. Reading and saving both need an open dataset with a current row, which the cases prepare
// through CreateCds or oneRow.
const QDateTime kBegin(QDate(2026, 3, 14), QTime(8, 30, 0));

// One expected column. For text columns size is the length limit; for the integer, date-time and
// bool columns below it is 0.
struct FieldExpect {
    const char *name;
    FieldType type;
    int size;
};

// Compares by position, so a changed column order fails as well. The count is asserted first,
// which keeps at(i++) within range if the dataset has fewer fields than expected.
void expectFields(const Dataset &ds, std::initializer_list<FieldExpect> want)
{
    ASSERT_EQ(ds.fieldCount(), static_cast<int>(want.size()));
    int i = 0;
    for (const FieldExpect &f : want) {
        const FieldDef &d = ds.fieldDefs().at(i++);
        EXPECT_EQ(d.name, QLatin1String(f.name));
        EXPECT_EQ(d.type, f.type) << f.name;
        EXPECT_EQ(d.size, f.size) << f.name;
    }
}

TEST(RecordColumns, CreateCdsDeclaresEveryColumnInOrderAndOpensEmpty)
{
    auto op = TOperator::CreateCds();
    ASSERT_TRUE(op);
    EXPECT_TRUE(op->isOpen());
    EXPECT_TRUE(op->isEmpty());
    expectFields(*op, {{"OperatorId", FieldType::WideText, 16},
                       {"OperatorName", FieldType::WideText, 16},
                       {"OperatorPassword", FieldType::WideText, 128},
                       {"RoleId", FieldType::WideText, 2},
                       {"RoleName", FieldType::WideText, 16},
                       {"DepartId", FieldType::WideText, 2},
                       {"DepartName", FieldType::WideText, 32},
                       {"Rights", FieldType::WideText, 16}});
    // The temporary dataset lives until the end of the full expression, so the reference taken by
    // expectFields stays valid during the call.
    expectFields(*TMeeting::CreateCds(), {{"ID", FieldType::Int32, 0},
                                          {"Title", FieldType::AnsiText, 50},
                                          {"BeginTime", FieldType::DateTime, 0},
                                          {"EndTime", FieldType::DateTime, 0},
                                          {"Remark", FieldType::AnsiText, 200},
                                          {"IsClose", FieldType::Bool, 0},
                                          {"IsSign", FieldType::Bool, 0}});
    expectFields(*TLottery::CreateCds(), {{"Id", FieldType::Int32, 0},
                                          {"MeetingId", FieldType::Int32, 0},
                                          {"AwardName", FieldType::WideText, 20},
                                          {"Num", FieldType::Int32, 0},
                                          {"DefaultEmp", FieldType::WideText, 200},
                                          {"WinEmp", FieldType::AnsiText, 500}});
    expectFields(*TDepartment::CreateCds(), {{"DepId", FieldType::AnsiText, 6}, {"DepName", FieldType::WideText, 32}});
}

TEST(RecordProps, SetterFlagsTheColumnAndUpdatedTogglesOnlyTheFlag)
{
    TOperator op;
    EXPECT_TRUE(op.PropIsNull(QStringLiteral("OperatorId")));
    op.f_OperatorId(QStringLiteral("clerk"));
    EXPECT_TRUE(op.flag_OperatorId);
    EXPECT_TRUE(op.OperatorId_Updated());
    EXPECT_FALSE(op.PropIsNull(QStringLiteral("OperatorId")));

    // Dropping the flag keeps the value. PropIsNull follows the flag and reports null although
    // "clerk" is still held.
    op.OperatorId_Updated(false);
    EXPECT_EQ(op.ff_OperatorId, QStringLiteral("clerk"));
    EXPECT_EQ(op.f_OperatorId(), QStringLiteral("clerk"));
    EXPECT_TRUE(op.PropIsNull(QStringLiteral("OperatorId")));
    // The flag decides what a dataset row receives.
    auto ds = TOperator::CreateCds();
    // SaveToCds writes into the current row and adds none itself, so an empty row is posted first.
    ds->append();
    ds->post();
    ASSERT_TRUE(op.SaveToCds(*ds));
    EXPECT_TRUE(ds->isNull(QStringLiteral("OperatorId")));

    // Raising the flag again is enough to have the kept value written; it need not be set a second
    // time.
    op.OperatorId_Updated(true);
    ASSERT_TRUE(op.SaveToCds(*ds));
    EXPECT_EQ(ds->asString(QStringLiteral("OperatorId")), QStringLiteral("clerk"));
}

TEST(RecordProps, PropIsNullAndSetPropNullMatchColumnNamesIgnoringCase)
{
    struct Case {
        const char *name;
        bool isColumn;
    };
    // Apart from case the whole name must match: a leading blank, the member name with its ff_
    // prefix and the empty string are not columns.
    const Case cases[] = {{"OperatorId", true},   {"operatorid", true},    {"OPERATORPASSWORD", true},
                          {"Rights", true},       {"Nope", false},         {"", false},
                          {" OperatorId", false}, {"ff_OperatorId", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        TOperator op;
        op.f_OperatorId(QStringLiteral("a"));
        op.f_OperatorPassword(QStringLiteral("h"));
        op.f_Rights(QStringLiteral("0111"));
        // A flagged column is not null; a name that is no column always is.
        EXPECT_EQ(op.PropIsNull(name), !c.isColumn);
        EXPECT_EQ(op.SetPropNull(name), c.isColumn);
        // Each bracket adds 0 or 1, and a column counts only when its value and flag are both
        // cleared. "Rights" gives 0 + 0 + 1 = 1, so a name that cleared a second column as well
        // would fail. An unknown name must leave the sum at 0.
        const int cleared = (op.ff_OperatorId.isEmpty() && !op.flag_OperatorId) +
                            (op.ff_OperatorPassword.isEmpty() && !op.flag_OperatorPassword) +
                            (op.ff_Rights.isEmpty() && !op.flag_Rights);
        EXPECT_EQ(cleared, c.isColumn ? 1 : 0);
        // Null in either case: the column has just been cleared, or the name was never a column.
        EXPECT_TRUE(op.PropIsNull(name));
    }
}

TEST(RecordProps, SetPropNullClearsEveryKindOfValue)
{
    TMeeting m;
    m.f_ID(9);
    m.f_BeginTime(kBegin);
    m.f_IsClose(true);
    m.f_Title(QStringLiteral("会议"));
    ASSERT_TRUE(m.SetPropNull(QStringLiteral("id")));
    ASSERT_TRUE(m.SetPropNull(QStringLiteral("begintime")));
    ASSERT_TRUE(m.SetPropNull(QStringLiteral("ISCLOSE")));
    // Clearing puts back the empty value of the type: 0, an invalid date-time, false. Title was
    // not named and keeps both its value and its flag.
    EXPECT_EQ(m.ff_ID, 0);
    EXPECT_FALSE(m.ff_BeginTime.isValid());
    EXPECT_FALSE(m.ff_IsClose);
    EXPECT_FALSE(m.flag_ID || m.flag_BeginTime || m.flag_IsClose);
    EXPECT_EQ(m.ff_Title, QStringLiteral("会议"));
    EXPECT_TRUE(m.flag_Title);
}

TEST(RecordClone, FreshSourceFlagsEveryTargetColumnWithEmptyValues)
{
    TMeeting fresh, target;
    target.f_ID(3);
    target.f_Title(QStringLiteral("old"));
    target.f_EndTime(kBegin);
    target.f_IsSign(true);
    // A clone overwrites; it does not merge. The source has no flag set, yet the target loses its
    // old values and ends with its flags raised, so a later SaveToCds would write these empty
    // values too.
    ASSERT_TRUE(fresh.CloneTo(target));
    EXPECT_EQ(target.ff_ID, 0);
    EXPECT_TRUE(target.ff_Title.isEmpty());
    EXPECT_FALSE(target.ff_EndTime.isValid());
    EXPECT_FALSE(target.ff_IsSign);
    // Walking the column table instead of naming members means that a column added later is
    // checked too.
    for (const ColumnDef &c : TMeeting::tableDef().columns) EXPECT_TRUE(c.flag(target)) << c.name;
}

TEST(RecordClone, CopiesValuesWhateverTheSourceFlags)
{
    TLottery src, dst;
    src.f_Num(4);
    src.ff_AwardName = QStringLiteral("一等奖");  // value without its flag
    src.f_DefaultEmp(QStringLiteral("E1,E2"));
    ASSERT_TRUE(src.CloneTo(dst));
    EXPECT_EQ(dst.ff_Num, 4);
    EXPECT_EQ(dst.ff_AwardName, QStringLiteral("一等奖"));
    EXPECT_EQ(dst.ff_DefaultEmp, QStringLiteral("E1,E2"));
    // Id and WinEmp were never touched in the source, and their flags are still raised in the
    // target.
    EXPECT_TRUE(dst.flag_AwardName && dst.flag_Id && dst.flag_WinEmp);
    EXPECT_FALSE(src.flag_AwardName);  // the source is left alone
}

// A dataset with the given fields and one row of values (an invalid QVariant is null).
Dataset oneRow(std::initializer_list<std::pair<const char *, FieldType>> fields, const QList<QVariant> &values)
{
    Dataset ds;
    // Size 0 is passed for each field, as these cases are about values and not about lengths.
    for (const auto &f : fields) ds.addFieldDef(QString::fromLatin1(f.first), f.second, 0);
    ds.createDataSet();
    // Values are matched to fields by position, so the list must follow the order of the field
    // definitions.
    ds.appendRow(values);
    // Puts the cursor on the row, since the record calls work on the current one.
    ds.first();
    return ds;
}

TEST(RecordReadFromCds, ReadsTheCurrentRowTrimmedWithFlagsFromNullState)
{
    // The row mixes nulls, a padded text, an empty text and plain values, so value and flag can be
    // checked separately.
    Dataset ds = oneRow({{"ID", FieldType::Int32},
                         {"Title", FieldType::AnsiText},
                         {"BeginTime", FieldType::DateTime},
                         {"EndTime", FieldType::DateTime},
                         {"Remark", FieldType::AnsiText},
                         {"IsClose", FieldType::Bool},
                         {"IsSign", FieldType::Bool}},
                        {QVariant(), QStringLiteral(" ab "), kBegin, QVariant(), QStringLiteral(""), true, QVariant()});
    auto m = TMeeting::ReadFromCds(ds);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ff_ID, 0);  // null integer
    EXPECT_FALSE(m->flag_ID);
    EXPECT_EQ(m->ff_Title, QStringLiteral("ab"));
    EXPECT_TRUE(m->flag_Title);
    EXPECT_EQ(m->ff_BeginTime, kBegin);
    EXPECT_TRUE(m->flag_BeginTime);
    EXPECT_FALSE(m->ff_EndTime.isValid());
    EXPECT_FALSE(m->flag_EndTime);
    EXPECT_TRUE(m->ff_Remark.isEmpty());  // empty but not null
    EXPECT_TRUE(m->flag_Remark);
    EXPECT_TRUE(m->ff_IsClose);
    // A null bool reads as false, just like a stored false; only the flag tells them apart.
    EXPECT_FALSE(m->ff_IsSign);
    EXPECT_FALSE(m->flag_IsSign);
}

TEST(RecordReadFromCds, FieldNamesMatchIgnoringCaseAndTextIsTrimmedOfControlCharacters)
{
    // The server may spell the columns in lower case and hand back text-typed values.
    Dataset ds = oneRow({{"depid", FieldType::AnsiText}, {"DEPNAME", FieldType::WideText}},
                        {QStringLiteral("\t01\r\n"), QStringLiteral("\x1f 职工 ")});
    // Control characters are trimmed together with blanks: "\t01\r\n" becomes "01". In the other
    // literal the blank after \x1f also ends the hex escape.
    auto d = TDepartment::ReadFromCds(ds);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ff_DepId, QStringLiteral("01"));
    EXPECT_EQ(d->ff_DepName, QStringLiteral("职工"));

    Dataset texts = oneRow(
        {{"Id", FieldType::WideText},
         {"MeetingId", FieldType::WideText},
         {"AwardName", FieldType::WideText},
         {"Num", FieldType::WideText},
         {"DefaultEmp", FieldType::WideText},
         {"WinEmp", FieldType::WideText}},
        {QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("x"), QStringLiteral("5"), QVariant(), QVariant()});
    auto l = TLottery::ReadFromCds(texts);
    ASSERT_TRUE(l);
    // The integer columns arrive as text here and are converted, so "12" gives 12.
    EXPECT_EQ(l->ff_Id, 12);
    EXPECT_EQ(l->ff_Num, 5);
}

TEST(RecordReadFromCds, GivesNoneForClosedEmptyOrIncompleteDatasets)
{
    auto closed = TOperator::CreateCds();
    closed->close();
    EXPECT_FALSE(TOperator::ReadFromCds(*closed));
    // Open but without rows, so there is no current row to read. The next line passes a dataset
    // that was never opened.
    EXPECT_FALSE(TOperator::ReadFromCds(*TOperator::CreateCds()));
    EXPECT_FALSE(TOperator::ReadFromCds(Dataset()));

    // A row is not enough: a column missing from the dataset makes the whole read fail, and
    // LastError names it.
    Dataset missing = oneRow({{"DepId", FieldType::AnsiText}}, {QStringLiteral("01")});
    EXPECT_FALSE(TDepartment::ReadFromCds(missing));
    EXPECT_TRUE(TRecord::LastError().contains(QStringLiteral("DepName")));
}

TEST(RecordSaveToCds, AssignsOnlyFlaggedColumnsToTheCurrentRow)
{
    auto ds = TMeeting::CreateCds();
    ds->appendRow({1, QStringLiteral("first"), kBegin, kBegin, QStringLiteral("r1"), false, false});
    ds->appendRow({2, QStringLiteral("second"), kBegin, kBegin, QStringLiteral("r2"), false, false});
    // The save must land on the first row; the second is there to show that no other row is
    // touched.
    ds->first();
    TMeeting m;
    m.f_Title(QStringLiteral("renamed"));
    m.f_IsClose(true);
    m.ff_Remark = QStringLiteral("not flagged");
    ASSERT_TRUE(m.SaveToCds(*ds));
    // The save posts its own edit, so the caller gets the dataset back in Browse state.
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->asString(QStringLiteral("Title")), QStringLiteral("renamed"));
    EXPECT_TRUE(ds->asBoolean(QStringLiteral("IsClose")));
    EXPECT_EQ(ds->asString(QStringLiteral("Remark")), QStringLiteral("r1"));
    EXPECT_EQ(ds->asInteger(QStringLiteral("ID")), 1);
    ds->next();
    EXPECT_EQ(ds->asString(QStringLiteral("Title")), QStringLiteral("second"));

    // A flagged column the dataset lacks fails and leaves the row as it was.
    // Title and Remark come before the missing IsClose, so they were already assigned once.
    Dataset partial =
        oneRow({{"ID", FieldType::Int32}, {"Title", FieldType::AnsiText}, {"Remark", FieldType::AnsiText}},
               {5, QStringLiteral("t"), QStringLiteral("keep")});
    // Title, Remark and IsClose are now flagged. Only IsClose has no field in the partial dataset,
    // so the failure comes after changes to the row have begun.
    m.f_Remark(QStringLiteral("changed"));
    EXPECT_FALSE(m.SaveToCds(partial));
    EXPECT_EQ(partial.asString(QStringLiteral("Title")), QStringLiteral("t"));
    EXPECT_EQ(partial.asString(QStringLiteral("Remark")), QStringLiteral("keep"));
    // Browse state shows that the edit was cancelled and the row is not left half changed in edit
    // mode.
    EXPECT_EQ(partial.state(), Dataset::State::Browse);

    auto closed = TMeeting::CreateCds();
    closed->close();
    EXPECT_FALSE(m.SaveToCds(*closed));
    EXPECT_FALSE(m.SaveToCds(*TMeeting::CreateCds()));  // open, but no current row
}

}  // namespace
