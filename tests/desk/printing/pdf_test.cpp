// Badges and tickets end to end: PrintService with the PDF printers, read back with poppler (page size
// in points, text after NFKC) and zbarimg (the bar code and the QR image from a 300 dpi page); the
// results for no template, no printer and a printer that cannot be opened; the printer choice.

#include "pdf_tools.h"
#include "printing/print_service.h"
#include "printing/report_template.h"
#include "qr/qr_painter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace printing;

namespace {

// The program folder with the default templates and a background picture, and the PDF printers'
// folder beside it.
struct Desk {
    // Declared first, so the folder exists before the two paths are built from it and is deleted
    // after them.
    QTemporaryDir dir;
    QString program;
    QString out;
    Desk()
    {
        program = dir.filePath(QStringLiteral("desk"));
        out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(program);
        // The printers write their files here and do not create the folder: the test with the
        // folder "gone" expects a failure.
        QDir().mkpath(out);
        writeMissingTemplates(program);
        QImage card(85, 100, QImage::Format_RGB32);
        card.fill(QColor(235, 245, 255));
        card.save(QDir(program).filePath(QStringLiteral("card.jpg")));
    }
};

BadgeValues person()
{
    BadgeValues v;
    v.name = QStringLiteral("张伟");
    v.company = QStringLiteral("示例科技有限公司");
    v.job = QStringLiteral("会务负责人");
    v.remark = QStringLiteral("嘉宾");
    v.empNo = QStringLiteral("20240001");
    QImage photo(480, 640, QImage::Format_RGB32);
    photo.fill(QColor(128, 128, 128));
    v.photo = photo;
    // The QR encodes the same number as the bar code, so a scan tells the two apart by the symbol
    // type in front of the number.
    v.qr = QrPainter::render(v.empNo);
    return v;
}

QSize roundedPt(const QSizeF &s)
{
    return QSize(static_cast<int>(std::lround(s.width())), static_cast<int>(std::lround(s.height())));
}

// Brings an expected text to the form of the text read from the PDF. The full-width colon, for
// example, becomes a plain one, so the captions would not match without this.
QString nfkc(const QString &s)
{
    return s.normalized(QString::NormalizationForm_KC);
}

}  // namespace

// Follows one badge from the values to the finished page, then checks it as a reader and a scanner
// would see it.
TEST(BadgePdf, BarcodeBadgeHasItsPageTextAndCode128)
{
    Desk desk;
    PdfPrinters printers(desk.out, {QStringLiteral("A")}, QStringLiteral("A"));
    PrintService service(desk.program, printers);
    BadgeOptions o;
    o.qrOrBarCode = 1;
    // The background is printed as well, so the scan below also shows that the bar code can be
    // read with the card picture on the page.
    o.printImg = true;
    ASSERT_EQ(service.printBadge(person(), o), PrintResult::Printed);
    // Ends the test when there is no file, because first() on an empty list is not allowed.
    ASSERT_EQ(printers.files().size(), 1);
    const QString pdf = printers.files().first();
    EXPECT_EQ(pdf_tools::pageCount(pdf), 1);
    EXPECT_EQ(roundedPt(pdf_tools::pageSizePt(pdf)), QSize(241, 283));
    const QString text = pdf_tools::text(pdf);
    for (const QString &want :
         {QStringLiteral("张伟"), QStringLiteral("示例科技有限公司"), QStringLiteral("会务负责人"),
          QStringLiteral("20240001"), QStringLiteral("工作单位："), QStringLiteral("学号：")})
        EXPECT_TRUE(text.contains(nfkc(want))) << want.toStdString() << " not in: " << text.toStdString();
    const QStringList symbols = pdf_tools::symbols(pdf_tools::pageImage(pdf));
    // The whole list is compared, so the QR that person() supplies must not appear next to the bar
    // code.
    EXPECT_EQ(symbols, QStringList({QStringLiteral("CODE-128:20240001")}));
}

TEST(BadgePdf, QrBadgeOnCardPaperWiderThanHigh)
{
    Desk desk;
    PdfPrinters printers(desk.out, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("A"));
    PrintService service(desk.program, printers);
    BadgeOptions o;
    o.qrOrBarCode = 0;
    o.paperWidth = 85;
    o.paperHeight = 54;
    // Index 1 is the second name, B, while the default is A, so the result shows that the index
    // was followed.
    o.printerIndex = 1;
    ASSERT_EQ(service.printBadge(person(), o), PrintResult::Printed);
    EXPECT_EQ(service.lastPrinterName(), QStringLiteral("B"));
    ASSERT_EQ(printers.files().size(), 1);
    const QString pdf = printers.files().first();
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("B-")));
    // 54 mm is 153.07 points. The wide page must come out as 241 x 153, not turned to 153 x 241.
    EXPECT_EQ(roundedPt(pdf_tools::pageSizePt(pdf)), QSize(241, 153));

    // On the full badge page the QR shows and the bar code is hidden.
    o.paperWidth = 0;
    ASSERT_EQ(service.printBadge(person(), o), PrintResult::Printed);
    const QString full = printers.files().last();
    EXPECT_EQ(roundedPt(pdf_tools::pageSizePt(full)), QSize(241, 283));
    EXPECT_EQ(pdf_tools::symbols(pdf_tools::pageImage(full)), QStringList({QStringLiteral("QR-Code:20240001")}));
}

TEST(BadgePdf, HostileValuesPrintLiterally)
{
    Desk desk;
    // A template of wide boxes, so whole values fit and the text can be compared.
    ReportTemplate t;
    t.page = ReportPage{QStringLiteral("Page1"), 200, 100};
    const char *fields[] = {"[Name]", "[Company]", "[Job]", "[Remark]"};
    for (int i = 0; i < 4; ++i) {
        ReportObject o;
        o.name = QStringLiteral("Memo%1").arg(i);
        o.x = 5;
        // Boxes 10 mm high at steps of 12 start at 5, 17, 29 and 41 mm, so they do not overlap and
        // the last ends at 51, well inside the page.
        o.y = 5 + 12 * i;
        o.width = 190;
        o.height = 10;
        o.size = 12;
        o.content = QString::fromLatin1(fields[i]);
        t.objects << o;
    }
    // Replaces the default badge template that Desk wrote, and has to happen before the service
    // prints.
    ASSERT_TRUE(writeTemplate(t, QDir(desk.program).filePath(QString::fromLatin1(BadgeTemplateFile))));
    PdfPrinters printers(desk.out, {QStringLiteral("A")}, QStringLiteral("A"));
    PrintService service(desk.program, printers);
    BadgeValues v = person();
    v.name = QStringLiteral("\"引号\" 'q' <b>x</b> [EmpNo]");
    v.company = QStringLiteral("A&amp;B <script>alert(1)</script>");
    // Joined from pieces because a hex escape takes in every hex digit after it: "\x01ctl" in one
    // literal would read the c as part of the number. On the page the tab is a space and the two
    // controls are gone.
    v.job = QStringLiteral("Tab\there\x01") + QStringLiteral("ctl") + QChar(0) + QStringLiteral("nul");
    // The value is far longer than its box can show, so just its beginning is looked for; the
    // point is that the badge still prints.
    v.remark = QStringLiteral("笑脸 😀 ") + QString(10000, u'长');
    ASSERT_EQ(service.printBadge(v, BadgeOptions{}), PrintResult::Printed);
    const QString text = pdf_tools::text(printers.files().first());
    for (const QString &want :
         {QStringLiteral("\"引号\" 'q' <b>x</b> [EmpNo]"), QStringLiteral("A&amp;B <script>alert(1)</script>"),
          QStringLiteral("Tab herectlnul"), QStringLiteral("笑脸")})
        EXPECT_TRUE(text.contains(nfkc(want))) << want.toStdString() << " not in: " << text.toStdString();
    // This template has no [EmpNo] field, QR or bar code of its own, so the number could appear
    // only if the placeholder typed into the name had been filled.
    EXPECT_FALSE(text.contains(QStringLiteral("20240001"))) << "a value's placeholder is never filled";
}

TEST(BadgePdf, TicketPreviewAndResults)
{
    Desk desk;
    PdfPrinters printers(desk.out, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("B"));
    PrintService service(desk.program, printers);

    // The ticket as stored, on its own 58 x 60 mm page.
    ASSERT_EQ(service.printTicket(person(), 0), PrintResult::Printed);
    // Index 0 picks A although B is the default here.
    EXPECT_EQ(service.lastPrinterName(), QStringLiteral("A"));
    const QString ticket = printers.files().last();
    // 58 mm is 164.41 points and 60 mm is 170.08, hence 164 x 170.
    EXPECT_EQ(roundedPt(pdf_tools::pageSizePt(ticket)), QSize(164, 170));
    EXPECT_TRUE(pdf_tools::text(ticket).contains(QStringLiteral("张伟")));
    EXPECT_EQ(pdf_tools::symbols(pdf_tools::pageImage(ticket)), QStringList({QStringLiteral("CODE-128:20240001")}));

    // The preview paints on any printer, a PDF one with no system printer behind it.
    QPrinter preview(QPrinter::HighResolution);
    preview.setOutputFormat(QPrinter::PdfFormat);
    const QString previewPdf = QDir(desk.out).filePath(QStringLiteral("preview.pdf"));
    preview.setOutputFileName(previewPdf);
    BadgeOptions o;
    o.paperWidth = 85;
    o.paperHeight = 54;
    EXPECT_EQ(service.previewBadge(person(), o, preview), PrintResult::Printed);
    // The page size was not set on the printer above, so it comes from previewBadge. The file is
    // read while the printer still exists, which needs the painting to have ended inside the call.
    EXPECT_EQ(roundedPt(pdf_tools::pageSizePt(previewPdf)), QSize(241, 153));

    // A printer that cannot be opened (its folder is gone) fails, and names the printer.
    PdfPrinters broken(QDir(desk.out).filePath(QStringLiteral("gone")), {QStringLiteral("P\"q\"")},
                       QStringLiteral("P\"q\""));
    PrintService brokenService(desk.program, broken);
    EXPECT_EQ(brokenService.printBadge(person(), BadgeOptions{}), PrintResult::Failed);
    // The name is recorded even though opening failed, so a message to the user can say which
    // printer it was.
    EXPECT_EQ(brokenService.lastPrinterName(), QStringLiteral("P\"q\""));

    // No printer at all.
    PdfPrinters none(desk.out, {}, QString());
    PrintService noneService(desk.program, none);
    EXPECT_EQ(noneService.printBadge(person(), BadgeOptions{}), PrintResult::NoPrinter);
    EXPECT_EQ(noneService.printTicket(person(), -1), PrintResult::NoPrinter);

    // An unreadable template counts as missing: nothing printed. So does a missing one.
    const int before = static_cast<int>(printers.files().size());
    QFile bad(QDir(desk.program).filePath(QString::fromLatin1(BadgeTemplateFile)));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Well-formed XML with no page in it, so the refusal comes from the reader's demands on a
    // template and not from broken syntax.
    bad.write("<TfrxReport/>");
    bad.close();
    EXPECT_EQ(service.printBadge(person(), BadgeOptions{}), PrintResult::NoTemplate);
    EXPECT_EQ(service.previewBadge(person(), BadgeOptions{}, preview), PrintResult::NoTemplate);
    ASSERT_TRUE(QFile::remove(QDir(desk.program).filePath(QString::fromLatin1(TicketTemplateFile))));
    // The same service printed a ticket earlier in this test, so the template is looked up again
    // for each print and a deleted file is noticed.
    EXPECT_EQ(service.printTicket(person(), 0), PrintResult::NoTemplate);
    EXPECT_EQ(printers.files().size(), before);
}

TEST(PrinterChoice, IndexOutsideTheListUsesTheDefault)
{
    const QString longName(300, u'x');
    PdfPrinters two({}, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("A"));
    PdfPrinters odd({}, {QStringLiteral("打印机 \"1\""), longName}, longName);
    PdfPrinters none({}, {}, QString());
    struct Case {
        const char *why;
        // A reference, so the three printer lists above are used without copying and have to
        // outlive the table.
        const PrinterProvider &printers;
        int index;
        QString expected;
    };
    // An index outside the list, below or above, gives the default printer, and an empty list
    // gives an empty name. In the row with 300 characters the name comes back whole; shortening
    // concerns the file name alone.
    const Case cases[] = {
        {"index 1", two, 1, QStringLiteral("B")},
        {"index 0", two, 0, QStringLiteral("A")},
        {"-1 stored with no printers", two, -1, QStringLiteral("A")},
        {"past the end", two, 5, QStringLiteral("A")},
        {"quotes kept", odd, 0, QStringLiteral("打印机 \"1\"")},
        {"300 characters", odd, 1, longName},
        {"none", none, 0, QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(choosePrinter(c.printers, c.index), c.expected) << c.why;

    // A 300-character name still opens a PDF printer (the file name is shortened).
    QTemporaryDir dir;
    // Common file systems limit a name to about 255 bytes, so using all 300 characters would keep
    // the file from being created.
    PdfPrinters longOne(dir.path(), {longName}, longName);
    EXPECT_NE(longOne.open(longName, 85, 100), nullptr);
    // A name that is not in the list gives null instead of a file under that name.
    EXPECT_EQ(longOne.open(QStringLiteral("unknown"), 85, 100), nullptr);
}
