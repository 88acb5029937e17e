// A badge printed through the system's printing (CUPS) by queue name arrives as a PDF whose text holds
// the person number. Runs against the PDF queue named by TALLYO_TEST_PRINTER, whose files land in
// TALLYO_TEST_PRINTER_OUT (scripts/run-tests.sh and CI set both up); skipped only without the queue.

#include "printing/print_service.h"
#include "printing/report_template.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// PDFs in folder written at or after since (a queue writing one file name over again counts too).
QStringList pdfsSince(const QString &folder, const QDateTime &since)
{
    QStringList out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        if (fi.lastModified() >= since && fi.size() > 0) out << fi.absoluteFilePath();
    return out;
}

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(CupsPrinting, BadgeArrivesAsPdfThroughTheQueue)
{
    const QString queue = qEnvironmentVariable("TALLYO_TEST_PRINTER");
    if (queue.isEmpty()) GTEST_SKIP() << "TALLYO_TEST_PRINTER is not set (no CUPS PDF queue for this run)";
    const QString out = qEnvironmentVariable("TALLYO_TEST_PRINTER_OUT");
    ASSERT_FALSE(out.isEmpty()) << "TALLYO_TEST_PRINTER_OUT must name the folder the queue writes to";
    ASSERT_TRUE(QFileInfo(out).isDir()) << out.toStdString();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        << "pdftotext (poppler-utils) is needed to read the PDF";

    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    printing::writeMissingTemplates(program.path());

    printing::SystemPrinters printers;
    const QStringList names = printers.printerNames();
    const int index = static_cast<int>(names.indexOf(queue));
    ASSERT_GE(index, 0) << "the system does not list the queue " << queue.toStdString() << " among "
                        << names.join(u',').toStdString();
    EXPECT_EQ(printing::choosePrinter(printers, index), queue);
    EXPECT_EQ(printers.open(QStringLiteral("no such queue ") + queue, 85, 100), nullptr);

    // File times have whole-second resolution on some file systems.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    const QStringList before = pdfsSince(out, start);

    printing::PrintService service(program.path(), printers);
    printing::BadgeValues v;
    v.name = QStringLiteral("张伟");
    v.company = QStringLiteral("示例科技有限公司");
    v.job = QStringLiteral("会务负责人");
    v.empNo = QStringLiteral("20240001");
    printing::BadgeOptions o;
    o.paperWidth = 85;
    o.paperHeight = 100;
    o.qrOrBarCode = 1;
    o.printerIndex = index;
    ASSERT_EQ(service.printBadge(v, o), printing::PrintResult::Printed);
    EXPECT_EQ(service.lastPrinterName(), queue);

    // The queue converts and writes the file after the job is handed over; a file still being
    // written is read again on the next round.
    QElapsedTimer clock;
    clock.start();
    QString found, text;
    while (clock.elapsed() < 30000 && found.isEmpty()) {
        for (const QString &f : pdfsSince(out, start)) {
            if (before.contains(f)) continue;
            text = pdfText(f);
            if (text.contains(QStringLiteral("20240001"))) {
                found = f;
                break;
            }
        }
        if (found.isEmpty()) QThread::msleep(250);
    }
    ASSERT_FALSE(found.isEmpty()) << "no PDF holding 20240001 arrived in " << out.toStdString() << " within 30 s"
                                  << " (last text read: " << text.toStdString() << ")";
}

}  // namespace
