// The ID-card desk's gate prints badge and ticket straight to their printers (PDF files here) and
// never stops a sign-in.
#include "desk/printing/pdf_tools.h"
#include "signin_fixture.h"

#include "printing/print_service.h"
#include "printing/report_template.h"
#include "settings/uglobalvar.h"
#include "signin/direct_print_gate.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Encodes a plain 40x40 image to PNG bytes in memory, so the photo and QR code are real, decodable
// pictures without image files beside the test.
QByteArray pngOf(Qt::GlobalColor c)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

SignPerson person()
{
    SignPerson p;
    p.empNo = QStringLiteral("E001");
    p.name = QStringLiteral("张三");
    p.company = QStringLiteral("星河公司");
    p.job = QStringLiteral("经理");
    p.photo = pngOf(Qt::darkGreen);
    p.qrCodeImg = pngOf(Qt::black);
    return p;
}

// The printer names of the files written, oldest first ("Badge" of "Badge-1.pdf").
QStringList printersOf(const QStringList &files)
{
    QStringList out;
    // For "Badge-1.pdf" completeBaseName gives "Badge-1", and the part before the first hyphen is
    // "Badge". A printer name with a hyphen of its own would be cut short here.
    for (const QString &f : files) out << QFileInfo(f).completeBaseName().section(QLatin1Char('-'), 0, 0);
    return out;
}

class DirectPrintGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folders.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
        // The services below are given this same folder, so they find their templates here.
        printing::writeMissingTemplates(dir.path());
        // Set explicitly, so that the tests don't hang on the defaults of these two settings.
        settings.cardprinter = 0;
        settings.printType = 1;
    }
    QString out() const { return QDir(dir.path()).filePath(QStringLiteral("out")); }

    QTemporaryDir dir;
    UGlobalvar settings;
};

TEST_F(DirectPrintGateTest, BadgeThenTicketOnTheirPrinters)
{
    struct Case {
        bool printCard;
        bool autoPrint;
        // Expected printers in print order: the list comparison below fails if the ticket comes
        // before the badge.
        QStringList printers;
    } cases[] = {
        {true, true, {QStringLiteral("Badge"), QStringLiteral("Ticket")}},
        {true, false, {QStringLiteral("Badge")}},
        {false, true, {QStringLiteral("Ticket")}},
        {false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.printCard << c.autoPrint);
        printing::PdfPrinters printers(out(), {QStringLiteral("Badge"), QStringLiteral("Ticket")},
                                       QStringLiteral("Badge"));
        printing::PrintService service(dir.path(), printers);
        // Both switches are set before the gate is built, so the case holds whether the gate reads
        // them then or at the call.
        settings.PrintCard = c.printCard;
        settings.AutoPrint = c.autoPrint;
        DirectPrintGate gate(service, settings);
        // Also expected with both switches off: printing nothing still lets the person sign in.
        EXPECT_TRUE(gate.allowSignIn(person(), 1));
        EXPECT_EQ(printersOf(printers.files()), c.printers);
        for (const QString &f : printers.files()) {
            EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
            EXPECT_EQ(pdf_tools::pageCount(f), 1);
        }
        // The cases share one output folder, so each leaves it without its own files for the next.
        for (const QString &f : printers.files()) QFile::remove(f);
    }
}

TEST_F(DirectPrintGateTest, TheBadgeCarriesThePersonFound)
{
    printing::PdfPrinters printers(out(), {QStringLiteral("Badge")}, QStringLiteral("Badge"));
    printing::PrintService service(dir.path(), printers);
    settings.PrintCard = true;
    DirectPrintGate gate(service, settings);
    EXPECT_TRUE(gate.allowSignIn(person(), 1));
    // Fatal, because first() below must not be called on an empty list.
    ASSERT_EQ(printers.files().size(), 1);
    const QString text = pdf_tools::text(printers.files().first());
    EXPECT_TRUE(text.contains(QStringLiteral("张三"))) << text.toStdString();
}

TEST_F(DirectPrintGateTest, NoPrinterOrNoTemplatePrintsNothingAndSignsIn)
{
    settings.PrintCard = true;
    settings.AutoPrint = true;
    {
        // First half: templates exist, but there is no printer and no default name.
        printing::PdfPrinters none(out(), {}, QString());
        printing::PrintService service(dir.path(), none);
        DirectPrintGate gate(service, settings);
        EXPECT_TRUE(gate.allowSignIn(person(), 1));
        EXPECT_TRUE(none.files().isEmpty());
    }
    // Second half: the printers exist, but writeMissingTemplates was never run for this folder.
    QTemporaryDir empty;
    printing::PdfPrinters printers(out(), {QStringLiteral("Badge"), QStringLiteral("Ticket")}, QStringLiteral("Badge"));
    printing::PrintService service(empty.path(), printers);
    DirectPrintGate gate(service, settings);
    EXPECT_TRUE(gate.allowSignIn(person(), 1));
    EXPECT_TRUE(printers.files().isEmpty());
    // Looks at the disk as well as at the printers' own list. Both halves print to out(), so this
    // covers a stray file from either.
    EXPECT_TRUE(QDir(out()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

}  // namespace
