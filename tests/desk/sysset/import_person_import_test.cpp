// The import of persons on both backends: the .xlsx fixture and its .xls twin give the same register,
// bad cells are listed by row and column and nothing is written, and a database failure half-way rolls
// the whole file back.

#include "app/background_job.h"
#include "data/dbaccessor.h"
#include "desk/data/testdb.h"
#include "desk/spreadsheet/fixtures.h"
#include "sysset/person_import.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

// Takes the person import through its three steps and then looks at the Employee table. read turns
// a sheet into rows, check turns the rows into a plan of sound rows and errors, and write stores
// the plan over the fixture's connection. The backend tests run once on SQLite and once on
// PostgreSQL, each with its own TestDb, and the PostgreSQL run is skipped when that database is
// unavailable. The last test needs no database, since it looks only at message texts and at a file
// that read refuses.
const QString kHeader = QStringLiteral("Excel表格人员数据导入失败，请稍后再试！错误信息：");

// The heading comes from columnName for 1 to 11, so columns count from 1. Data appended after this
// row starts at sheet row 2.
sheetfix::Rows captionRow()
{
    sheetfix::Rows rows;
    QVariantList h;
    for (int c = 1; c <= 11; ++c) h << PersonImport::columnName(c);
    rows << h;
    return rows;
}

// The mutex covers only the append. The test reads the list without it, after write has returned.
struct Recorder : JobProgress {
    std::mutex m;
    QList<std::pair<qint64, qint64>> reports;
    void report(qint64 done, qint64 total) override
    {
        std::lock_guard<std::mutex> g(m);
        reports.append({done, total});
    }
};

class PersonImportTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<testdb::TestDb>(GetParam());
        // A skip in SetUp leaves dba null and the test body does not run. TearDown still runs, and
        // its reset does nothing then.
        if (db->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db->open());
        dba = std::make_unique<DBAccessor>(&db->conn());
    }
    // The accessor was given a pointer to the connection inside db, so it goes first.
    void TearDown() override { dba.reset(); }

    // A failed query is recorded as a test failure and the method still returns, so callers can
    // use it inside a comparison.
    QString value(const QString &sql, const QVariantList &binds = {})
    {
        QString v;
        EXPECT_TRUE(dba->ReadSimpleResult(sql, binds, v)) << dba->lastErrorText().toStdString();
        return v;
    }
    int persons() { return value(QStringLiteral("SELECT count(*) FROM Employee")).toInt(); }
    // The texts come back in the order of the SELECT, so index 2 is the name and index 10 the
    // remark. A person who is not in the table gives an empty list.
    QStringList person(const QString &empNo)
    {
        Dataset ds;
        EXPECT_TRUE(dba->ReadDataset(QStringLiteral("SELECT EmpNo, DepId, Name, Mobile, WeiXinId, Company, Job, "
                                                    "MailBox, GroupNo, IdNo, Remark FROM Employee WHERE EmpNo = ?"),
                                     {empNo}, ds));
        QStringList out;
        if (ds.isEmpty()) return out;
        for (const char *f :
             {"EmpNo", "DepId", "Name", "Mobile", "WeiXinId", "Company", "Job", "MailBox", "GroupNo", "IdNo", "Remark"})
            out << ds.asString(QString::fromLatin1(f));
        return out;
    }
    // A failed assertion ends only this helper and marks the test as failed; the calling test goes
    // on.
    void sql(const QString &s)
    {
        QSqlQuery q(db->conn().database());
        ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }

    std::unique_ptr<testdb::TestDb> db;
    std::unique_ptr<DBAccessor> dba;
    QTemporaryDir dir;
};

// The .xlsx written here and the committed .xls twin hold the same persons.
TEST_P(PersonImportTest, XlsxAndXlsTwinGiveTheSameRegister)
{
    sheetfix::Rows rows = captionRow();
    // Each row brings its own case: a number typed as 1001.0 that must become the text 1001,
    // blanks around values, a quote in a name, a line break in a name, and a person who is already
    // registered. Rows shorter than 11 cells are allowed.
    rows << QVariantList{1001.0,
                         "01",
                         QStringLiteral("张三"),
                         "13800000001",
                         "wx1",
                         QStringLiteral("甲公司"),
                         QStringLiteral("经理"),
                         "a@b.cn",
                         "A-1",
                         "110101199001011234",
                         QStringLiteral("备注")}
         << QVariantList{" 1002 ", " 01 ", "O'Brien", {}, {}, QStringLiteral(" 乙公司 ")}
         << QVariantList{"1003", {}, QStringLiteral("第一行\r\n第二行"), {}, {}, {}, {}, {},
                         {},     {}, "x'); DROP TABLE Employee;--"}
         << QVariantList{"1004", "02", QStringLiteral("李四")}
         << QVariantList{"  ", {}, QStringLiteral("无编号")}  // a blank number ends the reading
         << QVariantList{"1006", {}, QStringLiteral("读不到")};
    const QString xlsx = dir.filePath(QStringLiteral("persons.xlsx"));
    ASSERT_TRUE(sheetfix::writeXlsx(xlsx, rows));

    for (const QString &file : {xlsx, QStringLiteral(TALLYO_TEST_DATA_DIR "/import/persons.xls")}) {
        SCOPED_TRACE(file.toStdString());
        // Without this the second file would find the persons of the first, and they would count
        // as skipped instead of inserted.
        sql(QStringLiteral("DELETE FROM Employee"));
        // 1004 is also in the file under another name, which shows whether the import overwrites.
        sql(QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES ('1004', '原有')"));

        PersonImport import;
        QList<ImportRow> read;
        QString reason;
        ASSERT_TRUE(import.read(file, read, reason)) << reason.toStdString();
        // Six data rows are in the file, but the blank number in the fifth stops the reading, so
        // four remain.
        ASSERT_EQ(read.size(), 4);
        const ImportPlan plan = import.check(read);
        ASSERT_TRUE(plan.ok()) << PersonImport::errorMessage(plan).toStdString();
        Recorder progress;
        const ImportResult r = import.write(plan, db->conn(), &progress);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // 1001, 1002 and 1003 are new and 1004 is skipped; with the row put in beforehand the
        // table holds 3 + 1 = 4 persons.
        EXPECT_EQ(r.inserted, 3);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(persons(), 4);

        EXPECT_EQ(person("1001"),
                  (QStringList{"1001", "01", QStringLiteral("张三"), "13800000001", "wx1", QStringLiteral("甲公司"),
                               QStringLiteral("经理"), "a@b.cn", "A-1", "110101199001011234", QStringLiteral("备注")}));
        // The first six texts reach from the number to the company. The blanks around 1002, 01 and
        // the company are gone, and the cells left out read as empty.
        EXPECT_EQ(person("1002").mid(0, 6), (QStringList{"1002", "01", "O'Brien", "", "", QStringLiteral("乙公司")}));
        const QStringList p3 = person("1003");
        ASSERT_EQ(p3.size(), 11);
        // The carriage return and line feed together become one blank, not two.
        EXPECT_EQ(p3[2], QStringLiteral("第一行 第二行"));
        // The quote and the statement behind it are stored as plain text, character for character.
        EXPECT_EQ(p3[10], QStringLiteral("x'); DROP TABLE Employee;--"));
        EXPECT_EQ(person("1004")[2], QStringLiteral("原有"));  // an existing person is left as it was
        EXPECT_TRUE(person("1006").isEmpty());
        // Empty cells are stored as empty texts.
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = '1002' AND Job = ''")), "1");

        ASSERT_FALSE(progress.reports.isEmpty());
        // The pairs follow sheet rows rather than persons: the heading is row 1, so four persons
        // run from row 2 to row 5 of 5.
        EXPECT_EQ(progress.reports.first(), std::make_pair(qint64(2), qint64(5)));
        EXPECT_EQ(progress.reports.last(), std::make_pair(qint64(5), qint64(5)));
    }
}

// Every bad cell of the file is listed, and nothing is written.
TEST_P(PersonImportTest, BadCellsAreListedAndNothingIsWritten)
{
    // The cells are written as raw XML to control their types and escapes. A cell without a
    // reference follows the one before it, so the second cell of row 7 is B7. In row 2, _x0000_
    // and _x0001_ are the escaped forms of two control characters.
    const QByteArray sheet =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>编号</t></is></c></row>"
        "<row r=\"2\"><c t=\"inlineStr\"><is><t>2001</t></is></c><c r=\"C2\" t=\"inlineStr\"><is><t>a_x0000_b_x0001_</t></is></c></row>"
        "<row r=\"3\"><c><v>2002</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>" +
        QByteArray(10000, 'n') +
        "</t></is></c></row>"
        "<row r=\"4\"><c t=\"inlineStr\"><is><t> 2001</t></is></c></row>"
        "<row r=\"5\"><c><v>2003</v></c><c r=\"J5\"><v>110101199001011234</v></c></row>"
        "<row r=\"6\"><c><v>2004</v></c><c r=\"D6\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>"
        "<row r=\"7\"><c><v>2005</v></c><c t=\"inlineStr\"><is><t>1234567</t></is></c></row>";
    const QString xlsx = dir.filePath(QStringLiteral("bad.xlsx"));
    ASSERT_TRUE(sheetfix::writePackage(xlsx, sheetfix::minimalParts(sheet)));
    const int before = persons();

    PersonImport import;
    QList<ImportRow> read;
    QString reason;
    ASSERT_TRUE(import.read(xlsx, read, reason)) << reason.toStdString();
    // check gets only the rows and no connection, so the duplicate it reports is one within the
    // file.
    const ImportPlan plan = import.check(read);
    // row and column are sheet positions counted from 1. reason is only a part of the expected
    // text, since it is compared with contains.
    struct Expected {
        int row, column;
        const char *name, *reason;
    };
    // The errors come in row order. Row 4 holds 2001 with a leading blank and still collides with
    // row 2, so numbers are compared after trimming. Row 5 has 18 digits in a numeric cell, more
    // than a double can keep exactly, so it is refused instead of being stored with altered
    // digits.
    const Expected expected[] = {
        {3, 3, "姓名", "内容过长（10000个字符，最多50个）"},
        {4, 1, "编号", "编号“2001”与第2行重复"},
        {5, 10, "身份证", "数字超过15位"},
        {6, 4, "手机号码", "错误值“#N/A”"},
        {7, 2, "人员类别", "内容过长（7个字符，最多6个）"},
    };
    ASSERT_EQ(plan.errors.size(), std::size(expected)) << PersonImport::errorMessage(plan).toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ImportError &e = plan.errors[qsizetype(i)];
        EXPECT_EQ(std::make_pair(e.row, e.column), std::make_pair(expected[i].row, expected[i].column)) << i;
        EXPECT_EQ(e.columnName, QString::fromUtf8(expected[i].name));
        EXPECT_TRUE(e.reason.contains(QString::fromUtf8(expected[i].reason))) << e.reason.toStdString();
    }
    // The sound row is cleaned (the NUL and the control character are gone) but not written.
    ASSERT_EQ(plan.rows.size(), 1);
    // cells counts from 0, so index 2 is sheet column 3. Row 2 stays sound although row 4 repeats
    // its number; only the later row is at fault.
    EXPECT_EQ(plan.rows[0].cells[2], QStringLiteral("ab"));
    const QString message = PersonImport::errorMessage(plan);
    EXPECT_TRUE(message.startsWith(kHeader + QStringLiteral("\n第3行第3列（姓名）：内容过长")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n共5处错误，未导入任何人员。")));

    // The plan still holds one sound row, yet write refuses it as a whole and returns the same
    // text as errorMessage.
    const ImportResult r = import.write(plan, db->conn(), nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, message);
    EXPECT_EQ(persons(), before);

    // The .xls fixture with a 10,000-character name and an ID number typed as a number.
    ASSERT_TRUE(import.read(QStringLiteral(TALLYO_TEST_DATA_DIR "/import/long-name.xls"), read, reason));
    // The list still held the rows of the other file when read was called. Two errors in all show
    // that read replaces its content and does not append.
    const ImportPlan xlsPlan = import.check(read);
    ASSERT_EQ(xlsPlan.errors.size(), 2);
    EXPECT_EQ(std::make_pair(xlsPlan.errors[0].row, xlsPlan.errors[0].column), std::make_pair(2, 3));
    EXPECT_EQ(std::make_pair(xlsPlan.errors[1].row, xlsPlan.errors[1].column), std::make_pair(3, 10));
}

// A trigger refusing the 9,999th of 10,000 rows: the driver's text, and not one row stays.
TEST_P(PersonImportTest, FailureNearTheEndRollsEverythingBack)
{
    // PostgreSQL needs a function behind the trigger. Both versions raise the same text, so one
    // check of the message serves both.
    if (GetParam() == Backend::SQLite) {
        sql(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON Employee WHEN NEW.EmpNo = 'P09999' "
                           "BEGIN SELECT RAISE(ABORT, 'refused by the trigger'); END"));
    } else {
        sql(QStringLiteral("CREATE FUNCTION refuse_one() RETURNS trigger AS $$ BEGIN "
                           "IF NEW.EmpNo = 'P09999' THEN RAISE EXCEPTION 'refused by the trigger'; END IF; "
                           "RETURN NEW; END $$ LANGUAGE plpgsql"));
        sql(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON Employee FOR EACH ROW "
                           "EXECUTE FUNCTION refuse_one()"));
    }
    QList<ImportRow> rows;
    for (int i = 1; i <= 10000; ++i) {
        ImportRow r;
        // The rows are built without a file; the heading would be row 1, so person i sits on row i
        // + 1.
        r.sheetRow = i + 1;
        // Padding to five digits turns 9999 into P09999, the number the trigger refuses, and 10000
        // into P10000.
        r.cells << QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')) << QString() << QStringLiteral("N%1").arg(i);
        rows << r;
    }
    PersonImport import;
    const ImportPlan plan = import.check(rows);
    ASSERT_TRUE(plan.ok());
    const ImportResult r = import.write(plan, db->conn(), nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(kHeader + QLatin1Char('\n'))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("refused by the trigger"))) << r.message.toStdString();
    // A write that was rolled back reports 0, not the rows that went in ahead of the refused one.
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(persons(), 0);

    // The same session writes again once the trigger is gone.
    sql(QStringLiteral("DROP TRIGGER refuse_one") +
        (GetParam() == Backend::PostgreSQL ? QStringLiteral(" ON Employee") : QString()));
    // PostgreSQL rejects further statements in a failed transaction until it is rolled back, so
    // this success also shows that write ended the first one.
    const ImportResult again = import.write(plan, db->conn(), nullptr);
    EXPECT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_EQ(again.inserted, 10000);
    EXPECT_EQ(persons(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Backends, PersonImportTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &i) { return testdb::backendName(i.param); });

TEST(PersonImportText, MessagesListTwentyErrorsAndTheCount)
{
    ImportPlan plan;
    for (int i = 0; i < 25; ++i)
        plan.errors.append({i + 2, 1, PersonImport::columnName(1), QStringLiteral("r%1").arg(i)});
    const QStringList lines = PersonImport::errorMessage(plan).split(QLatin1Char('\n'));
    // 25 errors give the header, 20 listed errors and the count: 1 + 20 + 1 = 22 lines.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], QStringLiteral("第2行第1列（编号）：r0"));
    // Error i sits on row i + 2, so the twentieth and last one listed is r19 on row 21.
    EXPECT_EQ(lines[20], QStringLiteral("第21行第1列（编号）：r19"));
    EXPECT_EQ(lines[21], QStringLiteral("共25处错误，未导入任何人员。"));

    // A file that cannot be read: the same header and the reader's reason; no rows.
    QTemporaryDir dir;
    // The name ends in .xlsx but the content is comma-separated text, so the refusal comes from
    // the content.
    const QString text = dir.filePath(QStringLiteral("persons.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("EmpNo,Name\n1,a\n");
    f.close();
    PersonImport import;
    // The list starts with one row, so that finding it empty shows a failed read clears it.
    QList<ImportRow> rows{ImportRow{}};
    QString reason;
    EXPECT_FALSE(import.read(text, rows, reason));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(PersonImport::readFailureMessage(reason), kHeader + QStringLiteral("\n文件不是.xlsx或.xls电子表格"));
}

}  // namespace
