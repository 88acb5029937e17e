// The export read back with the test reader: layout, fonts, text cells, hostile values, failed writes,
// and the rows it reads on both backends.

#include "app/waiting_window.h"
#include "desk/support/xlsx_read.h"
#include "report/sign_report_export.h"
#include "report/tfrm_sign_report.h"
#include "report_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Fills the fourteen columns in report order, so a value's place decides its cell: name lands in
// C, mobile in E, remark in M and the seat "G7" in N. The tests below rely on these letters.
signreport::Row row(const QString &name, const QString &mobile, const QString &remark)
{
    return {QStringLiteral("年会"),
            QStringLiteral("E01"),
            name,
            QStringLiteral("嘉宾"),
            mobile,
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("已签到"),
            QStringLiteral("未中奖"),
            QStringLiteral("2024-05-01 09:30:00"),
            remark,
            QStringLiteral("G7")};
}

// The sheet has the title in row 1, the headers in row 2 and the data from row 3, which is why the
// single row written here is looked up as C3, E3 and so on.
TEST(SignReportExport, WritesTitleHeadersAndTextCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    ASSERT_TRUE(SignReportExport::writeWorkbook(
        {row(QStringLiteral("王小明"), QStringLiteral("13800000001"), QStringLiteral("=1+1"))}, path));
    QString why;
    const auto wb = xlsxtest::read(path, &why);
    ASSERT_TRUE(wb.has_value()) << why.toStdString();

    EXPECT_EQ(wb->text(QStringLiteral("A1")), QStringLiteral("会议签到统计报表"));
    EXPECT_EQ(wb->merges, QStringList{QStringLiteral("A1:M1")});
    const auto title = wb->fontOf(QStringLiteral("A1"));
    ASSERT_TRUE(title.has_value());
    EXPECT_TRUE(title->bold);
    EXPECT_EQ(title->size, 20);
    // The colour is written as alpha, red, green, blue: FF, FF, 00, 00 is opaque red, and the
    // headers' FF0000FF is opaque blue.
    EXPECT_EQ(title->rgb, QStringLiteral("FFFF0000"));

    const QStringList &headers = signreport::headers();
    for (int c = 0; c < signreport::ColumnCount; ++c) {
        // Columns are counted from 1 in the sheet and from 0 in headers(), hence c + 1: the first
        // header is looked up in A2 and the fourteenth in N2.
        const QString ref = xlsxtest::columnName(c + 1) + QStringLiteral("2");
        EXPECT_EQ(wb->text(ref), headers[c]);
        const auto f = wb->fontOf(ref);
        ASSERT_TRUE(f.has_value()) << ref.toStdString();
        EXPECT_TRUE(f->bold) << ref.toStdString();
        EXPECT_EQ(f->rgb, QStringLiteral("FF0000FF")) << ref.toStdString();
    }
    EXPECT_EQ(wb->text(QStringLiteral("N2")), QStringLiteral("座位号"));

    EXPECT_EQ(wb->text(QStringLiteral("C3")), QStringLiteral("王小明"));
    // Mobile number, remark and sign time are the cells a spreadsheet could take for a number, a
    // formula and a date. The string type keeps the stored text as it is, and the "@" format keeps
    // it text when someone edits the cell later.
    for (const char *ref : {"E3", "M3", "L3"}) {
        const xlsxtest::Cell c = wb->cells.value(QString::fromLatin1(ref));
        EXPECT_EQ(c.type, QStringLiteral("s")) << ref << ": a string cell";
        EXPECT_FALSE(c.formula) << ref;
        EXPECT_EQ(wb->numFormatOf(QString::fromLatin1(ref)), QStringLiteral("@")) << ref << ": the text format";
    }
    EXPECT_EQ(wb->text(QStringLiteral("E3")), QStringLiteral("13800000001"));
    // The text must keep its equals sign and not turn into 2.
    EXPECT_EQ(wb->text(QStringLiteral("M3")), QStringLiteral("=1+1"));
    EXPECT_EQ(wb->text(QStringLiteral("L3")), QStringLiteral("2024-05-01 09:30:00"));
    EXPECT_EQ(wb->text(QStringLiteral("J3")), QStringLiteral("已签到"));
    EXPECT_EQ(wb->text(QStringLiteral("K3")), QStringLiteral("未中奖"));
    EXPECT_EQ(wb->text(QStringLiteral("N3")), QStringLiteral("G7"));

    // One width for each column, A to N, compared with a tolerance of one character; the row
    // heights must match exactly.
    const double widths[] = {25, 12, 12, 16, 16, 12, 30, 16, 16, 8, 8, 25, 25, 35};
    for (int c = 0; c < 14; ++c) EXPECT_NEAR(wb->colWidths.value(c + 1), widths[c], 1.0) << "column " << c + 1;
    EXPECT_EQ(wb->rowHeights.value(1), 30);
    EXPECT_EQ(wb->rowHeights.value(2), 20);
    EXPECT_EQ(wb->rowHeights.value(3), 20);
    // Hidden files are listed as well, so a leftover whose name starts with a dot would raise the
    // count above the one report.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no temporary file left";
}

TEST(SignReportExport, ZeroRowsStillGiveTitleAndHeaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xlsx"));
    ASSERT_TRUE(SignReportExport::writeWorkbook({}, path));
    const auto wb = xlsxtest::read(path);
    ASSERT_TRUE(wb.has_value());
    EXPECT_EQ(wb->text(QStringLiteral("A1")), QStringLiteral("会议签到统计报表"));
    EXPECT_EQ(wb->text(QStringLiteral("A2")), QStringLiteral("活动主题"));
    // Row 2 being the last one shows that no blank data row is added for an empty report.
    EXPECT_EQ(wb->maxRow, 2);
}

TEST(SignReportExport, HostileStoredValuesStayReadableText)
{
    // Longer than the 32,767 characters a cell can hold, so the remark has to be cut.
    const QString huge(40000, QLatin1Char('x'));
    // Put together in three steps so that the string really holds a NUL between the words: 6 + 1 +
    // 5 = 12 characters, of which the first six are expected back.
    QString withNul = QStringLiteral("before");
    withNul += QChar(0);
    withNul += QStringLiteral("after");
    // The emoji takes two UTF-16 units, so the text is one unit longer than the limit. A plain cut
    // at 32,767 would keep half of the pair; the expected length of MaxCellChars - 1 means the
    // whole emoji is dropped.
    const QString emoji = QString(SignReportExport::MaxCellChars - 1, QLatin1Char('y')) + QStringLiteral("😀");
    // U+FFFE and U+FFFF are valid UTF-8 (PostgreSQL stores them) but no XML character at all.
    const QString nonChars = QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("b");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.xlsx"));
    const QString escapeLike = QStringLiteral("_x0041_");
    // The three rows land in sheet rows 3, 4 and 5, with their arguments in columns C, E and M. E4
    // is therefore the text with the non-characters and M4 the one ending in the emoji.
    ASSERT_TRUE(SignReportExport::writeWorkbook(
        {row(QStringLiteral("O'Brien \"<b>\"\t&"), QStringLiteral("\x01\x1b"), huge), row(withNul, nonChars, emoji),
         row(escapeLike, QStringLiteral("a_x00e9_b_X0041__x12_"), escapeLike.repeated(5000))},
        path));
    QString why;
    const auto wb = xlsxtest::read(path, &why);
    ASSERT_TRUE(wb.has_value()) << why.toStdString();
    EXPECT_EQ(wb->text(QStringLiteral("C3")), QStringLiteral("O'Brien \"<b>\"\t&"));
    EXPECT_EQ(wb->text(QStringLiteral("M3")).size(), SignReportExport::MaxCellChars) << "cut to the cell limit";
    EXPECT_EQ(wb->text(QStringLiteral("C4")), QStringLiteral("before")) << "a NUL ends the value";
    EXPECT_EQ(wb->text(QStringLiteral("M4")).size(), SignReportExport::MaxCellChars - 1)
        << "a character is not split at the limit";
    EXPECT_EQ(wb->text(QStringLiteral("E3")), QStringLiteral("\x01\x1b")) << "control characters are written escaped";
    // A text that looks like such an escape is kept as typed, not read back as the character it names.
    EXPECT_EQ(wb->text(QStringLiteral("C5")), QStringLiteral("_x0041_"));
    // Near misses have to survive too: lower-case hex digits, a capital X, and two digits where an
    // escape has four.
    EXPECT_EQ(wb->text(QStringLiteral("E5")), QStringLiteral("a_x00e9_b_X0041__x12_"));
    // Written, each "_x0041_" takes 13 characters: 2,520 of them and one escaped "_" fill the 32,767.
    EXPECT_EQ(wb->text(QStringLiteral("M5")), QStringLiteral("_x0041_").repeated(2520) + QLatin1Char('_'))
        << "cut within the cell limit as written, never inside an escape";
    EXPECT_EQ(wb->text(QStringLiteral("E4")), QStringLiteral("a\uFFFD\uFFFDb")) << "non-characters become U+FFFD";
}

// The cases share one folder, and the listing at the end covers them all, so a file left by an
// earlier case shows up there.
TEST(SignReportExport, FailedWritesLeaveNothingAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QList<signreport::Row> rows{row(QStringLiteral("甲"), QStringLiteral("1"), QString())};

    // An existing file is replaced only by a complete workbook.
    const QString existing = dir.filePath(QStringLiteral("old.xlsx"));
    {
        // The inner block closes the file before the export starts, so "old" has been written out
        // and no handle is open on the path.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(SignReportExport::writeWorkbook(rows, existing));
    // "old" is no workbook, so a successful read proves that the content was replaced.
    EXPECT_TRUE(xlsxtest::read(existing).has_value());

    // A folder chosen as the file.
    const QString folder = dir.filePath(QStringLiteral("folder.xlsx"));
    // The folder bears the .xlsx name itself, so the path needs no suffix and the write meets a
    // directory in its place.
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(SignReportExport::writeWorkbook(rows, folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A folder that does not exist.
    EXPECT_FALSE(SignReportExport::writeWorkbook(rows, dir.filePath(QStringLiteral("missing/r.xlsx"))));

    // A read-only file stays as it was.
    const QString readOnly = dir.filePath(QStringLiteral("ro.xlsx"));
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // On POSIX systems, moving a new file over a read-only one needs write permission on the
    // folder only. The export therefore can't count on the move to refuse; the target's own
    // permission has to be respected.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    EXPECT_FALSE(SignReportExport::writeWorkbook(rows, readOnly));
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep"));
    }

    if (::geteuid() != 0) {  // root writes into any folder
        const QString locked = dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkdir(locked));
        // Read and execute let the folder be listed and entered, but nothing can be created in it,
        // neither a temporary file nor the report.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_FALSE(SignReportExport::writeWorkbook(rows, locked + QStringLiteral("/r.xlsx")));
        EXPECT_TRUE(QDir(locked).isEmpty());
        // Deleting a file needs write permission on its folder, so it is given back before the
        // QTemporaryDir cleans up.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // QDir::Files leaves out folder.xlsx and locked, which are folders, and entryList() sorts by
    // name, so the two files come in this order.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("old.xlsx"), QStringLiteral("ro.xlsx")}))
        << "no temporary file left behind";
}

// The suffix is recognised in either letter case and kept as typed. Another ending, even .xls,
// counts as part of the name and gets .xlsx added.
TEST(SignReportExport, FileNamesGetTheXlsxSuffix)
{
    EXPECT_EQ(SignReportExport::xlsxPath(QStringLiteral("/a/r")), QStringLiteral("/a/r.xlsx"));
    EXPECT_EQ(SignReportExport::xlsxPath(QStringLiteral("/a/r.XLSX")), QStringLiteral("/a/r.XLSX"));
    EXPECT_EQ(SignReportExport::xlsxPath(QStringLiteral("/a/r.xls")), QStringLiteral("/a/r.xls.xlsx"));
}

class ExportRowsTest : public reporttest::ReportOnBackend {};

TEST_P(ExportRowsTest, ReadsEveryFilteredRowInReportOrder)
{
    // 120 people are more than two screen pages of fifty, so an export that stopped at a page
    // would be noticed. Every third is signed in, which gives the 40 expected further down.
    const int meeting = addMeetingOf(120);
    SignReportFilter all;
    SignReportExport exporter(m->ctx.dba);
    QList<signreport::Row> rows;
    ASSERT_TRUE(exporter.readRows(all, rows));
    ASSERT_EQ(rows.size(), 120) << "not one page: every row";
    // Index 1 is the employee number. Its zero padding makes the order by text the same as the
    // order by number.
    EXPECT_EQ(rows.first()[1], QStringLiteral("P001"));
    EXPECT_EQ(rows.last()[1], QStringLiteral("P120"));

    SignReportFilter signedOnly;
    signedOnly.meetingId = meeting;
    signedOnly.isSign = 1;
    // The same list is passed again while it still holds 120 rows. Getting 40 back shows that
    // readRows replaces the content instead of adding to it.
    ASSERT_TRUE(exporter.readRows(signedOnly, rows));
    EXPECT_EQ(rows.size(), 40);
    for (const auto &r : rows) EXPECT_EQ(r[9], QStringLiteral("已签到"));

    // Bound as a value, this name matches nobody. Pasted into the SQL text it would close the
    // literal and select everyone.
    SignReportFilter none;
    none.name = QStringLiteral("' OR 1=1 --");
    ASSERT_TRUE(exporter.readRows(none, rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_P(ExportRowsTest, TheScreenExportsBehindTheWaitingWindowAndSaysWhere)
{
    addMeetingOf(3);
    QTemporaryDir dir;
    // Given without a suffix, to see the screen add it. The port captures this variable by
    // reference, so assigning to it later changes what the next save dialog answers.
    QString chosen = dir.filePath(QStringLiteral("report"));
    SignReportPorts ports;
    ports.askSavePath = [&chosen](QWidget *) { return chosen; };
    TfrmSignReport screen(m->ctx, std::move(ports));
    screen.show();
    // The first show has already fetched a page by now; a failure there would have left a message
    // and upset the counts below.
    ASSERT_TRUE(m->msgs.empty());
    bool waitingAtMessage = false;
    // Runs while a message is being shown. The |= keeps a single sighting of the waiting window
    // for the check at the end, whichever message it happened at.
    m->msgs.setOnCall([&](const RecordingMessenger::Call &) { waitingAtMessage |= FProgressForm() != nullptr; });

    screen.exportReport();
    const QString written = dir.filePath(QStringLiteral("report.xlsx"));
    ASSERT_EQ(m->msgs.count(), 1);
    // The message has to name the file as written, suffix included, not the path the dialog
    // returned.
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("统计报表已导出到“%1”。").arg(written));
    EXPECT_EQ(m->msgs.last().caption, QStringLiteral("提示"));
    const auto wb = xlsxtest::read(written);
    ASSERT_TRUE(wb.has_value());
    // Title, headers and three participants make five rows.
    EXPECT_EQ(wb->maxRow, 5);
    EXPECT_EQ(wb->text(QStringLiteral("B3")), QStringLiteral("P001"));

    // This path already ends in .xlsx, so the error text can be compared with it unchanged.
    chosen = dir.filePath(QStringLiteral("missing/report.xlsx"));
    screen.exportReport();
    ASSERT_EQ(m->msgs.count(), 2);
    EXPECT_EQ(m->msgs.last().text,
              QStringLiteral("对不起，统计报表未能写入“%1”，请检查该文件夹是否可写！").arg(chosen));
    EXPECT_EQ(m->msgs.last().icon, MsgIcon::Error);

    // With the table gone the read fails before there is anything to write, so the message speaks
    // of reading and no file may appear.
    ASSERT_TRUE(m->exec(QStringLiteral("DROP TABLE Participants")));
    chosen = dir.filePath(QStringLiteral("again.xlsx"));
    screen.exportReport();
    ASSERT_EQ(m->msgs.count(), 3);
    EXPECT_EQ(m->msgs.last().text, QStringLiteral("对不起，读取统计报表数据集失败，请稍后再试！"));
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(FProgressForm(), nullptr);

    // An empty path stands for a cancelled dialog. The table is still missing, so an export that
    // went on regardless would add a fourth message.
    chosen.clear();
    screen.exportReport();
    EXPECT_EQ(m->msgs.count(), 3) << "a cancelled save dialog ends the export";
    EXPECT_FALSE(waitingAtMessage) << "the waiting window is gone before any message";
}

// A TEST_P suite runs nothing until it is instantiated, so without this line the two tests above
// would not run.
MEET_ON_BACKENDS(ExportRowsTest);

}  // namespace
