// The persons' own fields through CustomFieldService, on SQLite and (when configured) PostgreSQL: which
// column names are taken, that the row and the column are written and removed together, and which
// definitions the person editor gets.

#include "data/dbaccessor.h"
#include "desk/meetings/meetings_fixture.h"
#include "persons/custom_field_service.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using meettest::OnBackend;
using Status = CustomFieldResult::Status;

namespace {

// Drives CustomFieldService through adds, deletes, changes and reads, and after each step looks at
// both places a definition lives in: its row in CustomField and its column in Employee. The
// fixture opens the database named by the test parameter, reads the schema through a new accessor,
// and can write rows behind the service's back or make the database refuse a kind of statement.
// With these, the tests stage what another desk, a stale dialog list or a failed write leaves
// behind. A failed operation is expected to leave row count and columns as they were, so the usual
// pattern is a call, then its status, then both places.
CustomFieldDef def(const QString &name, const QString &field, int type = CustomFieldDef::Text,
                   const QString &info = QString())
{
    CustomFieldDef d;
    d.fieldName = name;
    d.field = field;
    d.fieldType = type;
    d.info = info;
    return d;
}

// Gives the failure messages a readable status instead of a bare enum value. The switch has no
// default, so a compiler that warns about unhandled enumerators can point here when a status is
// added; until then a new one prints as "?".
const char *statusName(Status s)
{
    switch (s) {
    case Status::Saved:
        return "Saved";
    case Status::Deleted:
        return "Deleted";
    case Status::Blank:
        return "Blank";
    case Status::Exists:
        return "Exists";
    case Status::BadName:
        return "BadName";
    case Status::TooLong:
        return "TooLong";
    case Status::AddFailed:
        return "AddFailed";
    case Status::ChangeFailed:
        return "ChangeFailed";
    case Status::DeleteFailed:
        return "DeleteFailed";
    }
    return "?";
}

// Each test gets its database, its accessor and the message recorder through the base's m. The
// helpers here compare column names in lower case and go round the service wherever its own answer
// is what is being tested.
class CustomFields : public OnBackend {
protected:
    // The columns Employee has now, lower case, read by an accessor without a cache.
    QStringList employeeColumns()
    {
        // A new accessor on the same connection for each call, so that columns added or dropped a
        // moment ago are seen, whatever the service's accessor remembers.
        DBAccessor fresh(&m->ctx.conn);
        QStringList cols = fresh.tableColumns(QStringLiteral("Employee"));
        // PostgreSQL folds unquoted names to lower case while SQLite keeps them as typed, so both
        // are brought to one form before comparing. The price is that names differing only in
        // case, such as C_Mixed and c_mixed, cannot be told apart here.
        for (QString &c : cols) c = c.toLower();
        return cols;
    }
    bool hasColumn(const QString &name) { return employeeColumns().contains(name.toLower()); }

    int rowsFor(const QString &field)
    {
        return m->count(QStringLiteral("SELECT count(*) FROM CustomField WHERE Field = ?"), {field});
    }
    int allRows() { return m->count(QStringLiteral("SELECT count(*) FROM CustomField")); }

    // A definition row written directly, as a hand-made or stale row would be.
    void addRow(const QString &name, const QString &field, int type = 0)
    {
        m->exec(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info, Length) "
                               "VALUES (?, ?, ?, '', 150)"),
                {name, field, type});
    }

    // Every statement of that kind on CustomField fails inside the database.
    void refuse(const char *event)
    {
        // The event is an SQL keyword, which cannot be bound as a parameter, so it is put into the
        // statement text. The callers pass literals only.
        const QString e = QLatin1String(event);
        if (m->backend() == Backend::SQLite) {
            m->exec(QStringLiteral("CREATE TRIGGER refuse_field BEFORE %1 ON CustomField "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(e));
            return;
        }
        // PostgreSQL triggers call a function, so the function has to exist before the trigger
        // that names it. The $f$ quoting lets the body hold 'refused' without doubling its quotes.
        m->exec(QStringLiteral("CREATE FUNCTION refuse_field() RETURNS trigger AS $f$ BEGIN "
                               "RAISE EXCEPTION 'refused'; END $f$ LANGUAGE plpgsql"));
        m->exec(QStringLiteral("CREATE TRIGGER refuse_field BEFORE %1 ON CustomField "
                               "FOR EACH ROW EXECUTE FUNCTION refuse_field()")
                    .arg(e));
    }
    // Lifts refuse() so that the same call can be tried again and succeed. SQLite finds a trigger
    // by name alone, whereas PostgreSQL needs the table too. On PostgreSQL the function stays
    // behind, unattached.
    void allow()
    {
        m->exec(m->backend() == Backend::SQLite ? QStringLiteral("DROP TRIGGER refuse_field")
                                                : QStringLiteral("DROP TRIGGER refuse_field ON CustomField"));
    }
};

}  // namespace

// The rule is plain ASCII and needs no database, hence TEST and not TEST_P. The table holds the
// boundary on both sides, 20 characters accepted and 21 refused, and then the characters that
// would matter inside a quoted or unquoted SQL name.
TEST(CustomFieldColumnName, OnlyAsciiLettersDigitsAndUnderscoreAfterALetter)
{
    const struct {
        const char *name;
        bool ok;
    } cases[] = {
        {"C_dizhi", true},
        {"a", true},
        {"Z9_", true},
        {"Abcdefghij0123456789", true},    // 20: the width of CustomField.Field
        {"Abcdefghij0123456789x", false},  // 21
        {"", false},
        {"1abc", false},
        {"_x", false},
        {"C dizhi", false},
        {"C'x", false},
        {"C]x", false},
        {"C\"x", false},
        {"C-x", false},
        {"C_地址", false},
        {"地址", false},
        {"Ｃ_x", false},  // a full-width letter is a letter to Unicode, not to SQL
        {"Cé", false},
        {"C_x;", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomFieldService::checkColumnName(QString::fromUtf8(c.name)), c.ok) << c.name;
    // This name is built as a QString because in the table above it would be a C string ending at
    // the NUL: "C" alone would be checked, and a single letter is a good name.
    EXPECT_FALSE(CustomFieldService::checkColumnName(QStringLiteral("C") + QChar(u'\0') + QStringLiteral("x")));
    // QChar::isDigit() is true for this character, so a check built on Unicode classes would let
    // it through; only 0 to 9 may count as digits.
    EXPECT_FALSE(CustomFieldService::checkColumnName(QStringLiteral("C") + QChar(0x0661)));  // an Arabic digit
}

// First come the refusals, each followed by a look at schema and rows, then the width limits from
// both sides, then values that must be stored as data and not run as SQL. The rows stored along
// the way are counted at the end, so an extra add in the middle changes the last expectations.
TEST_P(CustomFields, AddTakesOnlyFreeGoodNamesAndLeavesTheSchemaAloneOtherwise)
{
    // The next statements make a name taken in three different ways: by a full definition with its
    // column, by a column without a definition, and by a definition without a column. Checking
    // only one of the two tables would miss one of them.
    CustomFieldService s(m->ctx.dba);
    ASSERT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Employee ADD C_hand varchar(50)")));
    addRow(QStringLiteral("别处"), QStringLiteral("C_else"));  // stored by another desk after the dialog read
    // The dialog's list still holds an attribute deleted during this use.
    const QList<CustomFieldDef> known = {def(QStringLiteral("地址"), QStringLiteral("C_dizhi")),
                                         def(QStringLiteral("旧"), QStringLiteral("C_old"))};

    const struct {
        QString field;
        Status want;
        const char *why;
    } refused[] = {
        {QString(), Status::Blank, "empty"},
        {QStringLiteral("   "), Status::Blank, "blank"},
        {QStringLiteral("1abc"), Status::BadName, "digit first"},
        {QStringLiteral("_x"), Status::BadName, "underscore first"},
        {QStringLiteral("C dizhi"), Status::BadName, "blank inside"},
        {QStringLiteral("C'x"), Status::BadName, "quote"},
        {QStringLiteral("C]x"), Status::BadName, "bracket"},
        {QStringLiteral("C_地址"), Status::BadName, "hanzi"},
        {QStringLiteral("Abcdefghij0123456789x"), Status::BadName, "21 characters"},
        {QStringLiteral("' OR '1'='1"), Status::BadName, "injection"},
        {QStringLiteral("\"; DROP TABLE Employee;--"), Status::BadName, "injection"},
        {QStringLiteral("C") + QString(10240, QLatin1Char('x')), Status::BadName, "10 kB paste"},
        {QStringLiteral("C") + QChar(u'\0') + QStringLiteral("x"), Status::BadName, "NUL"},
        {QStringLiteral("Name"), Status::Exists, "built-in column"},
        {QStringLiteral("EMPNO"), Status::Exists, "built-in column, other case"},
        {QStringLiteral("photo"), Status::Exists, "built-in blob column"},
        {QStringLiteral("c_DIZHI"), Status::Exists, "an attribute in other letter case"},
        {QStringLiteral("C_OLD"), Status::Exists, "an attribute deleted during the use"},
        {QStringLiteral("c_hand"), Status::Exists, "a column Employee has without an attribute"},
        {QStringLiteral("c_ELSE"), Status::Exists, "a definition stored since the dialog read its list"},
    };
    // Taken after the set-up, so the row count here is 2: C_dizhi and C_else. Every refusal is
    // measured against these two snapshots, which shows that a name is turned down before anything
    // is altered.
    const QStringList columnsBefore = employeeColumns();
    const int rowsBefore = allRows();
    for (const auto &c : refused) {
        // The caption is good in every case, so the status can only come from the column name. The
        // known list is passed each time, since C_OLD is taken only there: it has neither a row
        // nor a column.
        const CustomFieldResult r = s.add(def(QStringLiteral("属性"), c.field), known);
        EXPECT_EQ(r.status, c.want) << c.why << ": " << statusName(r.status);
        EXPECT_EQ(employeeColumns(), columnsBefore) << c.why;
        EXPECT_EQ(allRows(), rowsBefore) << c.why;
    }
    EXPECT_EQ(CustomFieldResult::textOf(Status::BadName),
              QStringLiteral("字段名称须以英文字母开头，只能由英文字母、数字和下划线组成，最长20个字符，请重新输入！"));
    EXPECT_EQ(CustomFieldResult::textOf(Status::Exists), QStringLiteral("字段名称已经存在，不能重复，请重新输入！"));

    // Widths in CP936 bytes: 10 hanzi fill FieldName, 11 do not fit; Info holds 150.
    EXPECT_EQ(s.add(def(QString(11, QChar(0x5730)), QStringLiteral("C_w1")), known).status, Status::TooLong);
    // 76 hanzi take 152 bytes, over the 150 that Info holds, while 75 would just fit. Counting
    // characters instead of bytes would accept this text, as 76 is well below 150.
    EXPECT_EQ(s.add(def(QStringLiteral("宽"), QStringLiteral("C_w2"), 1, QString(76, QChar(0x5730))), known).status,
              Status::TooLong);
    EXPECT_EQ(allRows(), rowsBefore);
    EXPECT_FALSE(hasColumn(QStringLiteral("C_w1")));

    // The accepted side of the limits: 10 hanzi make exactly 20 bytes for the caption, and the
    // next add uses a 20-character column name with 150 bytes of Info. The blanks around " a " and
    // " 2023|2024 " are there to be trimmed.
    CustomFieldDef stored;
    EXPECT_EQ(
        s.add(def(QString(10, QChar(0x5730)), QStringLiteral(" a "), 1, QStringLiteral(" 2023|2024 ")), known, &stored)
            .status,
        Status::Saved);
    EXPECT_EQ(
        s.add(def(QStringLiteral("长"), QStringLiteral("Abcdefghij0123456789"), 2, QString(150, QLatin1Char('i'))),
              known)
            .status,
        Status::Saved);
    EXPECT_TRUE(hasColumn(QStringLiteral("a")));
    EXPECT_TRUE(hasColumn(QStringLiteral("Abcdefghij0123456789")));
    // The out parameter must hold what was stored, not what was typed, so that a caller can show
    // the trimmed name and contents and use the new id without reading the table again. The
    // lookups below rely on that id.
    EXPECT_EQ(stored.field, QStringLiteral("a"));
    EXPECT_EQ(stored.info, QStringLiteral("2023|2024"));
    EXPECT_GT(stored.id, 0);
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT Info FROM CustomField WHERE ID = ?"), {stored.id}),
              QStringLiteral("2023|2024"));
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldType FROM CustomField WHERE ID = ?"), {stored.id}),
              QStringLiteral("1"));
    // def() sets no length, so the 150 comes from the service's own insert.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT Length FROM CustomField WHERE ID = ?"), {stored.id}),
              QStringLiteral("150"));

    // Names and contents are bound: they come back as typed, without control characters.
    const QString nul = QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B");
    const struct {
        QString name;
        QString info;
        QString storedName;
        QString storedInfo;
    } values[] = {
        {QStringLiteral("' OR '1'='1"), QStringLiteral("\"; DROP TABLE Employee;--"), QStringLiteral("' OR '1'='1"),
         QStringLiteral("\"; DROP TABLE Employee;--")},
        {nul, QStringLiteral("x") + QChar(0x1b) + QStringLiteral("|y"), QStringLiteral("AB"), QStringLiteral("x|y")},
    };
    int n = 0;
    for (const auto &v : values) {
        CustomFieldDef d;
        // Each value gets its own column, C_v1 and C_v2, because a name can be taken only once.
        // The column name is also the key by which the row is read back.
        const QString column = QStringLiteral("C_v%1").arg(++n);
        ASSERT_EQ(s.add(def(v.name, column, 1, v.info), known, &d).status, Status::Saved) << column.toStdString();
        EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldName FROM CustomField WHERE Field = ?"), {column}),
                  v.storedName);
        EXPECT_EQ(m->scalar(QStringLiteral("SELECT Info FROM CustomField WHERE Field = ?"), {column}), v.storedInfo);
        EXPECT_EQ(d.fieldName, v.storedName);
    }
    // A caption that is far too long is refused and not cut to fit. 10240 ASCII letters are 10240
    // bytes against a width of 20.
    EXPECT_EQ(s.add(def(QString(10240, QLatin1Char('x')), QStringLiteral("C_v9")), known).status, Status::TooLong);
    // Employee can still be queried after texts that contain DROP TABLE were stored, and no person
    // was added by the way.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee")), 0);

    QList<CustomFieldDef> all;
    ASSERT_TRUE(s.list(all));
    // Six rows in the order they were stored: C_dizhi, C_else, a, Abcdefghij0123456789, C_v1 and
    // C_v2. Index 3 is therefore the field added with type 2, which is Date. C_else is listed
    // although it has no column, because list() does not compare with Employee.
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all.at(0).field, QStringLiteral("C_dizhi"));
    EXPECT_EQ(all.at(0).fieldName, QStringLiteral("地址"));
    EXPECT_EQ(all.at(3).fieldType, CustomFieldDef::Date);
}

// A definition is two writes, an INSERT and an ALTER TABLE. Each is made to fail in turn, and the
// other must not remain on its own.
TEST_P(CustomFields, AnAddWhoseColumnCannotBeMadeLeavesNoRow)
{
    CustomFieldService s(m->ctx.dba);
    // Another desk made the column after this one looked.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Employee ADD C_pre varchar(50)")));
    CustomFieldDef d = def(QStringLiteral("预置"), QStringLiteral("C_pre"));
    // insertField() is called directly because add() would stop at its check for existing columns
    // and never reach the write. This is the situation in which the check passed and the ALTER
    // then fails. The column that was there before must survive the failure, since it belongs to
    // someone else.
    EXPECT_FALSE(s.insertField(d));
    EXPECT_EQ(rowsFor(QStringLiteral("C_pre")), 0);
    EXPECT_TRUE(hasColumn(QStringLiteral("C_pre")));

    // A row that cannot be written leaves no column either.
    refuse("INSERT");
    EXPECT_EQ(s.add(def(QStringLiteral("新"), QStringLiteral("C_new")), {}).status, Status::AddFailed);
    EXPECT_FALSE(hasColumn(QStringLiteral("C_new")));
    EXPECT_EQ(allRows(), 0);
    allow();
    // The same definition goes through once the refusal is lifted. A column or a remembered name
    // left over from the failed attempt would give Exists here.
    EXPECT_EQ(s.add(def(QStringLiteral("新"), QStringLiteral("C_new")), {}).status, Status::Saved);
    EXPECT_TRUE(hasColumn(QStringLiteral("C_new")));

    // The write itself refuses names the dialect would not take as user columns, sending nothing.
    for (const char *bad : {"Name", "C x", ""}) {
        CustomFieldDef b = def(QStringLiteral("坏"), QString::fromLatin1(bad));
        EXPECT_FALSE(s.insertField(b)) << bad;
    }
    // The one row is C_new. None of the three bad names, a built-in column, a name with a blank
    // and an empty one, has added another.
    EXPECT_EQ(allRows(), 1);
}

// The refused delete comes first, while there is a value to lose, and the real one follows on the
// same field.
TEST_P(CustomFields, DeleteRemovesColumnAndRowTogether)
{
    CustomFieldService s(m->ctx.dba);
    ASSERT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
    ASSERT_TRUE(m->addPerson(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET C_dizhi = 'x' WHERE EmpNo = '1001'")));

    // With the row's DELETE refused, the column must still be there together with its contents.
    // Checking the value 'x' and not just the column catches a column that was dropped and then
    // made again empty.
    refuse("DELETE");
    EXPECT_EQ(s.remove(QStringLiteral("C_dizhi")).status, Status::DeleteFailed);
    EXPECT_TRUE(hasColumn(QStringLiteral("C_dizhi")));
    EXPECT_EQ(rowsFor(QStringLiteral("C_dizhi")), 1);
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT C_dizhi FROM Employee WHERE EmpNo = '1001'")), QStringLiteral("x"));
    allow();

    const CustomFieldResult r = s.remove(QStringLiteral("C_dizhi"));
    EXPECT_EQ(r.status, Status::Deleted);
    EXPECT_EQ(r.text(), QStringLiteral("删除自定义字段成功！"));
    EXPECT_FALSE(hasColumn(QStringLiteral("C_dizhi")));
    EXPECT_EQ(rowsFor(QStringLiteral("C_dizhi")), 0);
    // The person is still stored after the column went, so only the field's values are lost.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT Name FROM Employee WHERE EmpNo = '1001'")), QStringLiteral("张三"));
    // The name is free again.
    EXPECT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
}

// remove() takes a name from a table that can hold anything, so what it does depends on that name.
// The four rows cover a built-in column, a built-in column in other letter case, a user column
// that no longer exists and a name that breaks the naming rule.
TEST_P(CustomFields, HandMadeAndStaleRowsNeverDropWhatTheyShouldNot)
{
    CustomFieldService s(m->ctx.dba);
    addRow(QStringLiteral("姓名"), QStringLiteral("Name"));
    addRow(QStringLiteral("电话"), QStringLiteral("MOBILE"));
    addRow(QStringLiteral("已删"), QStringLiteral("C_gone"));
    addRow(QStringLiteral("坏名"), QStringLiteral("C x"));
    const QStringList before = employeeColumns();

    for (const char *builtIn : {"Name", "MOBILE"}) {
        const CustomFieldResult r = s.remove(QString::fromLatin1(builtIn));
        // A row that names a built-in column is refused outright and kept. Going on to the drop
        // would take the persons' names or phone numbers with it.
        EXPECT_EQ(r.status, Status::BadName) << builtIn;
        EXPECT_EQ(rowsFor(QString::fromLatin1(builtIn)), 1) << builtIn;
    }
    EXPECT_EQ(employeeColumns(), before);

    // Rows whose column is gone, or could never have been made here, are deleted alone.
    EXPECT_EQ(s.remove(QStringLiteral("C_gone")).status, Status::Deleted);
    EXPECT_EQ(s.remove(QStringLiteral("C x")).status, Status::Deleted);
    EXPECT_EQ(rowsFor(QStringLiteral("C_gone")), 0);
    EXPECT_EQ(rowsFor(QStringLiteral("C x")), 0);
    EXPECT_EQ(employeeColumns(), before);

    // A definition that is not there at all is a failure, not a success.
    EXPECT_EQ(s.remove(QStringLiteral("C_never")).status, Status::DeleteFailed);
}

// A change rewrites only the definition row. Employee keeps the column as it is, so values entered
// under the old type stay readable under the new one.
TEST_P(CustomFields, ATypeChangeKeepsTheColumnAndItsValues)
{
    CustomFieldService s(m->ctx.dba);
    CustomFieldDef d;
    ASSERT_EQ(s.add(def(QStringLiteral("届"), QStringLiteral("C_year")), {}, &d).status, Status::Saved);
    ASSERT_TRUE(m->addPerson(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET C_year = '2023' WHERE EmpNo = '1001'")));

    // d came back from add() with its id. Caption, type and contents are replaced here, while the
    // column name stays, as it ties the row to the column.
    d.fieldName = QStringLiteral("年份");
    d.fieldType = CustomFieldDef::Choice;
    d.info = QStringLiteral("2023|2024");
    CustomFieldDef stored;
    EXPECT_EQ(s.change(d, &stored).status, Status::Saved);
    EXPECT_EQ(stored.fieldName, QStringLiteral("年份"));
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT C_year FROM Employee WHERE EmpNo = '1001'")), QStringLiteral("2023"));
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldType FROM CustomField WHERE Field = 'C_year'")),
              QStringLiteral("1"));
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT FieldName FROM CustomField WHERE Field = 'C_year'")),
              QStringLiteral("年份"));

    d.fieldName = QStringLiteral("  ");
    EXPECT_EQ(s.change(d).status, Status::Blank);
    d.fieldName = QString(11, QChar(0x5730));
    EXPECT_EQ(s.change(d).status, Status::TooLong);
    // Deleted elsewhere while the dialog was open.
    d.fieldName = QStringLiteral("年份");
    // The id still belongs to a stored row and only the column name matches nothing, so the
    // failure shows that a change does not go by the id alone.
    d.field = QStringLiteral("C_other");
    EXPECT_EQ(s.change(d).status, Status::ChangeFailed);
    refuse("UPDATE");
    // With the right column name back and a good caption, the trigger is the only thing left that
    // can stop this change.
    d.field = QStringLiteral("C_year");
    EXPECT_EQ(s.change(d).status, Status::ChangeFailed);
}

// The person list keeps what it read; it must not hold Employee against the ALTER.
TEST_P(CustomFields, AddAndDeleteWhileTheListHoldsAFinishedRead)
{
    ASSERT_TRUE(m->addPerson(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(m->addPerson(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("01"), QString()));
    // A second accessor on the same connection, as a list that stays open behind the dialog would
    // have. A read still in progress on that connection could get in the way of a schema change,
    // so both ways of reading, whole and by page, are run to their end first.
    DBAccessor list(&m->ctx.conn);
    Dataset shown;
    ASSERT_TRUE(list.ReadDataset(
        QStringLiteral("SELECT e.EmpNo, e.Name, d.DepName FROM Employee e LEFT JOIN Department d ON d.DepId = e.DepId "
                       "ORDER BY e.EmpNo"),
        shown));
    Dataset page;
    int all = 0;
    ASSERT_TRUE(
        FetchDataPage(list, QStringLiteral("SELECT EmpNo, Name FROM Employee ORDER BY EmpNo"), {}, 1, 50, all, page));
    ASSERT_EQ(shown.recordCount(), 2);

    CustomFieldService s(m->ctx.dba);
    EXPECT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
    EXPECT_TRUE(hasColumn(QStringLiteral("C_dizhi")));
    EXPECT_EQ(s.remove(QStringLiteral("C_dizhi")).status, Status::Deleted);
    EXPECT_FALSE(hasColumn(QStringLiteral("C_dizhi")));
    // The rows are held in memory: the dataset still has its 2 records after the table was altered
    // twice.
    EXPECT_EQ(shown.recordCount(), 2);
    // The list reads again over the changed table.
    EXPECT_TRUE(list.ReadDataset(QStringLiteral("SELECT * FROM Employee"), shown));
}

// editorDefinitions() splits the stored rows into those the editor can build an input for and
// those it must report. Both lists are compared with their order, which follows the order in which
// the rows were stored, so the set-up below must not be rearranged without the expected lists.
TEST_P(CustomFields, TheEditorGetsOnlyDefinitionsOfRealUserColumns)
{
    CustomFieldService s(m->ctx.dba);
    ASSERT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
    addRow(QStringLiteral("姓名"), QStringLiteral("Name"));     // a built-in column
    addRow(QStringLiteral("已删"), QStringLiteral("C_gone"));   // its column is gone
    addRow(QStringLiteral("坏名"), QStringLiteral("C x"));      // no good name
    addRow(QStringLiteral("重复"), QStringLiteral("c_DIZHI"));  // the column of an earlier definition
    ASSERT_EQ(s.add(def(QStringLiteral("届"), QStringLiteral("C_year"), 1, QStringLiteral("2023|2024")), {}).status,
              Status::Saved);
    addRow(QStringLiteral("未知"), QStringLiteral("C_odd"), 7);
    // C_odd gets its column by hand so that only its type is unusual. Without the column it would
    // be listed as invalid for another reason and say nothing about types.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Employee ADD C_odd varchar(50)")));

    // On PostgreSQL a column made under a quoted mixed-case name is out of the quoted name's reach.
    const bool postgres = m->backend() == Backend::PostgreSQL;
    addRow(QStringLiteral("混合"), QStringLiteral("C_Mixed"));
    // The quotes in the statement make PostgreSQL keep the capital M, while a column the service
    // makes is reachable there in lower case. SQLite ignores case in column names, so the same
    // definition is valid on it. The expected entry is added last to either list because its row
    // was stored last.
    ASSERT_TRUE(m->exec(QStringLiteral("ALTER TABLE Employee ADD \"C_Mixed\" varchar(50)")));

    const CustomFieldDefinitions defs = s.editorDefinitions();
    ASSERT_TRUE(defs.ok);
    QStringList valid, invalid;
    for (const CustomFieldDef &d : defs.valid) valid << d.field;
    for (const CustomFieldDef &d : defs.invalid) invalid << CustomFieldDefinitions::invalidText(d);
    // A type outside 0-2 is the editor's to show as a label only.
    QStringList wantValid = {QStringLiteral("C_dizhi"), QStringLiteral("C_year"), QStringLiteral("C_odd")};
    QStringList wantInvalid = {
        QStringLiteral("自定义字段“姓名”无效，已忽略！"), QStringLiteral("自定义字段“已删”无效，已忽略！"),
        QStringLiteral("自定义字段“坏名”无效，已忽略！"), QStringLiteral("自定义字段“重复”无效，已忽略！")};
    (postgres ? wantInvalid : wantValid) << (postgres ? QStringLiteral("自定义字段“混合”无效，已忽略！")
                                                      : QStringLiteral("C_Mixed"));
    EXPECT_EQ(valid, wantValid);
    EXPECT_EQ(invalid, wantInvalid);
    EXPECT_EQ(defs.valid.at(1).info, QStringLiteral("2023|2024"));
    // Every good name quotes to a column the table has.
    for (const CustomFieldDef &d : defs.valid) {
        const QString quoted = m->ctx.dba.dialect().quoteIdentifier(d.field);
        // count() over a column fails if the column does not exist, so getting "0" proves the
        // quoted name was found. The number is 0 because no person is stored.
        EXPECT_EQ(m->scalar(QStringLiteral("SELECT count(%1) FROM Employee").arg(quoted)), QStringLiteral("0"))
            << d.field.toStdString();
    }

    // A broken read gives nothing to build from.
    m->ctx.conn.close();
    EXPECT_FALSE(s.editorDefinitions().ok);
}

// Only the embedded file can hold bytes that are not UTF-8 (PostgreSQL refuses them).
TEST_P(CustomFields, AStoredNameThatIsNotUtf8IsReadWithReplacementCharacters)
{
    if (m->backend() != Backend::SQLite) GTEST_SKIP() << "PostgreSQL stores only valid UTF-8";
    ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info, Length) "
                                       "VALUES (CAST(X'41FF42' AS TEXT), 'C_bad', 0, '', 150)")));
    CustomFieldService s(m->ctx.dba);
    QList<CustomFieldDef> all;
    ASSERT_TRUE(s.list(all));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.at(0).fieldName, QStringLiteral("A\uFFFDB"));
    const CustomFieldDefinitions defs = s.editorDefinitions();
    ASSERT_EQ(defs.invalid.size(), 1);
    EXPECT_EQ(CustomFieldDefinitions::invalidText(defs.invalid.at(0)),
              QStringLiteral("自定义字段“A\uFFFDB”无效，已忽略！"));
    EXPECT_EQ(s.remove(QStringLiteral("C_bad")).status, Status::Deleted);
}

// A desk whose open transaction holds Employee makes the ALTER give up instead of hanging the dialog.
TEST_P(CustomFields, AnAddBlockedByAnotherDeskFailsWithNothingWritten)
{
    if (m->backend() != Backend::PostgreSQL) GTEST_SKIP() << "the lock time-out is PostgreSQL's";
    // A connection of its own is needed, as a transaction does not block itself. The SELECT takes
    // a shared lock on Employee that lasts until the transaction ends, and ALTER TABLE needs an
    // exclusive one, so it has to wait.
    auto other = m->db.reopen();
    ASSERT_TRUE(other->isOpen());
    QSqlQuery hold(other->database());
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(hold.exec(QStringLiteral("SELECT count(*) FROM Employee")));

    CustomFieldService s(m->ctx.dba);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::AddFailed);
    // The 20 seconds are a generous upper bound that separates giving up from hanging; they are
    // not the time-out itself.
    EXPECT_LT(t.elapsed(), 20000);
    // Ends the transaction and with it the lock. The last add below depends on this and shows that
    // the blocked attempt left nothing in its way.
    hold.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(allRows(), 0);
    EXPECT_FALSE(hasColumn(QStringLiteral("C_dizhi")));
    EXPECT_EQ(s.add(def(QStringLiteral("地址"), QStringLiteral("C_dizhi")), {}).status, Status::Saved);
}

// The TEST_P bodies above run only through this instantiation, once for each backend it supplies.
MEET_ON_BACKENDS(CustomFields);
