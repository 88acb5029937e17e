// The spreadsheet readers on files written here: libxlsxwriter workbooks, hand-made packages for the
// XML libxlsxwriter never writes, the committed .xls twins, and the bad files.

#include "desk/spreadsheet/fixtures.h"
#include "spreadsheet/sheet_reader.h"
#include "spreadsheet/xlsx_parts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using K = SheetCell::Kind;

// Drops the cell kinds, so a whole row compares with one string list; tests that care about a kind
// check it separately.
QStringList texts(const QList<SheetCell> &cells)
{
    QStringList out;
    for (const SheetCell &c : cells) out << c.text;
    return out;
}

// Each test gets its own fixture object, so its temporary folder starts empty and is removed with
// its files when the test ends.
class SheetReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A failed open is reported without stopping the test and comes back as null, so callers
    // assert the result before using it.
    std::unique_ptr<SheetReader> open(const QString &p, int columns = 11)
    {
        QString reason;
        auto r = SheetReader::open(p, columns, reason);
        EXPECT_TRUE(r) << reason.toStdString();
        return r;
    }
    // Checks that no reader came back and that a reason was given. Callers that expect a
    // particular reason compare the returned text; the others rely on these two checks alone.
    QString refusal(const QString &p)
    {
        QString reason;
        auto r = SheetReader::open(p, 11, reason);
        EXPECT_FALSE(r) << p.toStdString();
        EXPECT_FALSE(reason.isEmpty());
        return reason;
    }
};

TEST_F(SheetReaderTest, XlsxCellsNumbersAndRowsBothStringForms)
{
    const sheetfix::Rows rows = {
        {QStringLiteral("编号"), QStringLiteral("类别")},
        {1001.0, QStringLiteral(" 01 "), QStringLiteral("张三"), 1.5, true, -0.0},
        {123456789012345678.0, 999999999999999.0, 1e15, 0.1, -42.0},
        {},  // row 4 left empty
        {QStringLiteral("x'); DROP TABLE Employee;--"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("K"), QStringLiteral("beyond")},
    };
    for (bool inlineStrings : {false, true}) {
        SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
        const QString p = path(inlineStrings ? "inline.xlsx" : "shared.xlsx");
        sheetfix::WriteOptions o;
        o.inlineStrings = inlineStrings;
        ASSERT_TRUE(sheetfix::writeXlsx(p, rows, o));
        auto r = open(p);
        ASSERT_TRUE(r);
        // The count runs to the last row written, so empty row 4 is included.
        EXPECT_EQ(r->rowCount(), 5);
        const QList<SheetCell> r2 = r->row(2);
        ASSERT_EQ(r2.size(), 11);
        // Numbers appear without a needless fraction (1001.0 as "1001"), negative zero loses its
        // sign, and the blanks around " 01 " stay.
        EXPECT_EQ(texts(r2).mid(0, 6), (QStringList{"1001", " 01 ", QStringLiteral("张三"), "1.5", "TRUE", "0"}));
        EXPECT_EQ(r2[0].kind, K::Number);
        EXPECT_EQ(r2[1].kind, K::Text);
        EXPECT_EQ(r2[4].kind, K::Boolean);
        // Row 2 was written with six cells; the missing ones up to the requested 11 columns come
        // back as Empty.
        EXPECT_EQ(r2[6].kind, K::Empty);
        // Sixteen significant digits survive, so ...345678 ends in 345700. The text is the shorter
        // notation: 1e+15 takes 5 characters against 16 digits, while 123456789012345700 takes 18
        // against 21 for 1.234567890123457e+17.
        EXPECT_EQ(texts(r->row(3)).mid(0, 5),
                  (QStringList{"123456789012345700", "999999999999999", "1e+15", "0.1", "-42"}));
        EXPECT_EQ(texts(r->row(4)), QStringList(11));
        const QList<SheetCell> r5 = r->row(5);
        EXPECT_EQ(r5[0].text, QStringLiteral("x'); DROP TABLE Employee;--"));
        EXPECT_EQ(r5[10].text, QStringLiteral("K"));  // column 12 is not read
        // A row past the end gives 11 empty cells, not an error or a shorter list.
        EXPECT_EQ(texts(r->row(6)), QStringList(11));
    }
}

TEST_F(SheetReaderTest, FirstWorksheetIsReadWhileAnotherIsActive)
{
    sheetfix::WriteOptions o;
    o.secondSheetActive = true;
    // Three rows against two on the first sheet, so the row count as well as the text shows which
    // sheet was read.
    o.secondSheet = {{QStringLiteral("wrong")}, {QStringLiteral("wrong")}, {QStringLiteral("wrong")}};
    const QString p = path("active.xlsx");
    ASSERT_TRUE(sheetfix::writeXlsx(p, {{QStringLiteral("h")}, {QStringLiteral("right")}}, o));
    auto r = open(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rowCount(), 2);
    EXPECT_EQ(r->row(2)[0].text, QStringLiteral("right"));
}

TEST_F(SheetReaderTest, HandMadeXmlRichTextPhoneticEscapesAndReferences)
{
    // Cells refer to these items by position from 0. Item 1 joins its runs to "Rich text", and
    // item 2 leaves out the phonetic run. Item 3 must be unescaped in a single pass: _x005F_
    // becomes an underscore, and the x0041_ after it stays literal, while the final _x0041_
    // becomes "A".
    const QByteArray shared =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>Ri</t></r><r><t xml:space=\"preserve\">ch </t></r><r><t>text</t></r></si>"
        "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>a_x000D__x000A_b_x005F_x0041__x0041_</t></si>";
    // Cells and rows without a reference follow the one before: the second and third cells are B1
    // and C1, and the unnumbered row is row 2. E1 skips D1, and row 5 skips rows 3 and 4. Z5 lies
    // beyond the 11 columns read.
    const QByteArray sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c r=\"E1\" t=\"s\"><v>3</v></c></row>"
        "<row><c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>"
        "<c t=\"str\"><f>A1&amp;\"!\"</f><v>cached_x0021_</v></c><c t=\"e\"><v>#N/A</v></c>"
        "<c><f>1+1</f><v>2</v></c><c t=\"b\"><v>0</v></c></row>"
        "<row r=\"5\"><c r=\"K5\" t=\"inlineStr\"><is><t>eleven</t></is></c><c r=\"Z5\"><v>7</v></c></row>";
    const QString p = path("hand.xlsx");
    ASSERT_TRUE(sheetfix::writePackage(p, sheetfix::minimalParts(sheet, shared)));
    auto r = open(p);
    ASSERT_TRUE(r);
    // The highest row number counts, not the three row elements.
    EXPECT_EQ(r->rowCount(), 5);
    EXPECT_EQ(texts(r->row(1)).mid(0, 5),
              (QStringList{"plain", "Rich text", QStringLiteral("山田"), "", "a\r\nb_x0041_A"}));
    const QList<SheetCell> r2 = r->row(2);
    // Formula cells give their cached value, never the formula, and escapes are decoded in cached
    // strings too.
    EXPECT_EQ(texts(r2).mid(0, 5), (QStringList{"inline", "cached!", "#N/A", "2", "FALSE"}));
    EXPECT_EQ(r2[2].kind, K::Error);
    EXPECT_EQ(r2[3].kind, K::Number);
    EXPECT_EQ(texts(r->row(3)), QStringList(11));
    EXPECT_EQ(r->row(5)[10].text, QStringLiteral("eleven"));
}

TEST(XlsxParts, TargetsAndCellReferences)
{
    EXPECT_EQ(xlsx::resolveTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(xlsx::resolveTarget("xl/workbook.xml", "/xl/s.xml"), "xl/s.xml");
    // From the folder xl the first ".." reaches the package root; the two left over are dropped,
    // so a target cannot climb above it.
    EXPECT_EQ(xlsx::resolveTarget("xl/workbook.xml", "../../../etc/x.xml"), "etc/x.xml");
    EXPECT_EQ(xlsx::relationshipsPart("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    struct Ref {
        const char *text;
        bool ok;
        int column, row;
    };
    // The limits are those of an .xlsx sheet: XFD is 24*676 + 6*26 + 4 = 16384, and the last row
    // is 1048576. One step past either is refused, as are row 0 and trailing characters;
    // lower-case letters are accepted.
    for (const Ref &c : {Ref{"A1", true, 1, 1}, Ref{"k5", true, 11, 5}, Ref{"XFD1048576", true, 16384, 1048576},
                         Ref{"XFE1", false, 0, 0}, Ref{"A1048577", false, 0, 0}, Ref{"A0", false, 0, 0},
                         Ref{"1A", false, 0, 0}, Ref{"A", false, 0, 0}, Ref{"A1x", false, 0, 0}}) {
        int col = 0, row = 0;
        EXPECT_EQ(xlsx::parseCellRef(QString::fromLatin1(c.text), col, row), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::pair(col, row), std::pair(c.column, c.row)) << c.text;
        }
    }
}

TEST_F(SheetReaderTest, XlsTwinsFromTheFixtureScript)
{
    const QString dataDir = QStringLiteral(TALLYO_TEST_DATA_DIR "/import");
    auto r = open(dataDir + QStringLiteral("/persons.xls"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rowCount(), 7);  // of the first sheet, though the second is active
    const QList<SheetCell> r2 = r->row(2);
    EXPECT_EQ(texts(r2).mid(0, 4), (QStringList{"1001", "01", QStringLiteral("张三"), "13800000001"}));
    EXPECT_EQ(r2[0].kind, K::Number);
    EXPECT_EQ(r2[9].text, QStringLiteral("110101199001011234"));
    EXPECT_EQ(texts(r->row(3)).mid(0, 3), (QStringList{" 1002 ", " 01 ", QStringLiteral("O'Brien")}));
    EXPECT_EQ(r->row(4)[2].text, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(r->row(6)[0].kind, K::Empty);
    auto longName = open(dataDir + QStringLiteral("/long-name.xls"));
    ASSERT_TRUE(longName);
    // An .xls record holds at most 8224 bytes, so a string this long has to continue in further
    // records; the full length shows that no piece was lost.
    EXPECT_EQ(longName->row(2)[2].text.size(), 10000);
    // Doubles of this size are 16 apart, so an 18-digit number cannot keep its last digit and the
    // shortest text ends in 0. The same column in persons.xls keeps its final 4.
    EXPECT_EQ(longName->row(3)[9].text, QStringLiteral("110101199001011230"));
    EXPECT_EQ(longName->row(3)[9].kind, K::Number);
}

TEST_F(SheetReaderTest, BadFilesAreRefusedWithAReason)
{
    // The file is closed, and so flushed, when the lambda returns, before the reader opens the
    // path.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    EXPECT_EQ(refusal(write("empty.xlsx", {})), QStringLiteral("文件是空的"));
    EXPECT_EQ(refusal(write("text.xlsx", "EmpNo,Name\n1,a\n")), QStringLiteral("文件不是.xlsx或.xls电子表格"));
    refusal(path("missing.xlsx"));

    // A whole workbook cut in half, and one without its worksheet.
    const QString good = path("good.xlsx");
    ASSERT_TRUE(sheetfix::writeXlsx(good, {{QStringLiteral("h")}, {1.0}}));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray whole = g.readAll();
    // A zip's central directory is at its end, so the first half has none.
    refusal(write("truncated.xlsx", whole.left(whole.size() / 2)));
    auto noSheet = sheetfix::minimalParts("<row/>");
    // The workbook's relationships still point to the removed part, so the reason can name it.
    noSheet.remove(QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(sheetfix::writePackage(path("nosheet.xlsx"), noSheet));
    EXPECT_TRUE(refusal(path("nosheet.xlsx")).contains(QStringLiteral("xl/worksheets/sheet1.xml")));

    ASSERT_TRUE(sheetfix::writePackage(path("encrypted.xlsx"), sheetfix::minimalParts("<row/>"), "secret"));
    EXPECT_EQ(refusal(path("encrypted.xlsx")), QStringLiteral("文件已加密"));

    // A DOCTYPE with an entity that would grow without bound, and a sheet that is not UTF-8.
    auto doctype = sheetfix::minimalParts("<row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>");
    // The closing tag starts with "</", so only the root's opening tag matches and the DOCTYPE
    // lands right before it.
    doctype[QStringLiteral("xl/worksheets/sheet1.xml")].replace("<worksheet",
                                                                "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\">]><worksheet");
    ASSERT_TRUE(sheetfix::writePackage(path("doctype.xlsx"), doctype));
    EXPECT_TRUE(refusal(path("doctype.xlsx")).contains(QStringLiteral("DOCTYPE")));
    // The byte E9 opens a three-byte UTF-8 sequence, but "t" cannot continue one, although the XML
    // declaration claims UTF-8.
    ASSERT_TRUE(sheetfix::writePackage(
        path("latin1.xlsx"), sheetfix::minimalParts("<row><c t=\"inlineStr\"><is><t>\xE9t\xE9</t></is></c></row>")));
    EXPECT_TRUE(refusal(path("latin1.xlsx")).contains(QStringLiteral("UTF-8")));
    ASSERT_TRUE(sheetfix::writePackage(path("badxml.xlsx"), sheetfix::minimalParts("<row><c><v>1</c></row>")));
    EXPECT_TRUE(refusal(path("badxml.xlsx")).contains(QStringLiteral("XML")));

    // A corrupt .xls: the OLE2 signature and nothing sound behind it.
    refusal(write("corrupt.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x7f')));

    // Over 100 MiB: refused by its size before anything is read (a sparse file).
    {
        // The block closes the file before it is opened for reading. The zip signature makes the
        // start look like a package, and the size is a single byte over the limit.
        QFile big(path("big.xlsx"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("PK\x03\x04");
        ASSERT_TRUE(big.resize(SheetReader::MaxFileBytes + 1));
    }
    EXPECT_TRUE(refusal(path("big.xlsx")).contains(QStringLiteral("100 MB")));
}

TEST_F(SheetReaderTest, PartOverTheUnpackedCapIsRefused)
{
    // 257 MiB of blanks pack into a small file; the reader stops at the cap instead of allocating it all.
    QByteArray sheet(SheetReader::MaxPartBytes + (1 << 20), ' ');
    auto parts = sheetfix::minimalParts("<row/>");
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] = sheet;
    // QByteArray shares its data, so this drops one reference; the blanks are freed by
    // parts.clear() below, before the reader runs.
    sheet = QByteArray();
    ASSERT_TRUE(sheetfix::writePackage(path("bomb.xlsx"), parts));
    parts.clear();
    // The packed file must stay under the file limit, or the refusal would come from that check
    // and not from the cap on a part.
    EXPECT_LT(QFileInfo(path("bomb.xlsx")).size(), SheetReader::MaxFileBytes);
    EXPECT_TRUE(refusal(path("bomb.xlsx")).contains(QStringLiteral("256 MB")));
}

}  // namespace
