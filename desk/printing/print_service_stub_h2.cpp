// Stand-in for the print service while the real one is built elsewhere: prints the values as plain
// text lines on the chosen printer. Removed when the real print service and templates land.

#include "printing/print_service.h"
#include "printing/report_template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace printing {

// A negative index or one past the end is no error: with two printers, 0 and 1 pick an entry,
// while -1 and 2 give the default name.
QString choosePrinter(const PrinterProvider &printers, int index)
{
    const QStringList names = printers.printerNames();
    if (index >= 0 && index < names.size()) return names.at(index);
    return printers.defaultPrinterName();
}

void writeMissingTemplates(const QString &folder)
{
    for (const char *name : {BadgeTemplateFile, TicketTemplateFile}) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        // The exists() test must come first, because opening with WriteOnly would empty a file
        // already there. A file that cannot be opened is passed over and the other is still tried.
        if (f.exists() || !f.open(QIODevice::WriteOnly)) continue;
        f.write("<template version=\"1\"><page name=\"Page1\" width=\"85\" height=\"100\"/></template>\n");
    }
}

PdfPrinters::PdfPrinters(const QString &folder, const QStringList &names, const QString &defaultName)
    : folder_(folder), names_(names), default_(defaultName)
{}

QStringList PdfPrinters::printerNames() const
{
    return names_;
}

QString PdfPrinters::defaultPrinterName() const
{
    return default_;
}

// Opens only a name from the list or the default name, which need not be in the list; any other
// name gives nullptr.
std::unique_ptr<QPrinter> PdfPrinters::open(const QString &name, double widthMm, double heightMm)
{
    if (!names_.contains(name) && name != default_) return nullptr;
    // The number counts the files of all names together: printing on A and then on B gives
    // "A-1.pdf" and "B-2.pdf".
    const QString file = QDir(folder_).filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(files_.size() + 1));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setFullPage(true);
    printer->setPageLayout(
        QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    // Listed at opening, before anything is painted. This also moves the counter on, so the next
    // file gets a new number.
    files_ << file;
    return printer;
}

QStringList PdfPrinters::files() const
{
    return files_;
}

PrintService::PrintService(const QString &programFolder, PrinterProvider &printers)
    : folder_(programFolder), printers_(printers)
{}

namespace {

// Looks only for a plain file and does not read it; a folder of that name counts as no template.
bool hasTemplate(const QString &folder, const char *name)
{
    return QFileInfo(QDir(folder).filePath(QLatin1String(name))).isFile();
}

void drawValues(QPainter &p, const BadgeValues &v)
{
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QStringList lines{v.name, v.company, v.job, v.remark, v.empNo};
    // drawText takes the baseline, so the first line starts one font height down and is not cut
    // off at the top.
    int y = p.fontMetrics().height();
    for (const QString &l : lines) {
        p.drawText(QPoint(20, y), l);
        // An empty value still takes up its line. With a font height of 40 the baselines are 40,
        // 100, 160, 220 and 280.
        y += p.fontMetrics().height() * 3 / 2;
    }
}

}  // namespace

PrintResult PrintService::printBadge(const BadgeValues &values, const BadgeOptions &options)
{
    if (!hasTemplate(folder_, BadgeTemplateFile)) return PrintResult::NoTemplate;
    lastPrinter_ = choosePrinter(printers_, options.printerIndex);
    if (lastPrinter_.isEmpty()) return PrintResult::NoPrinter;
    // Both sides must be within 1-1000, or neither is used: 90 x 0 gives 85 x 100, not 90 x 100.
    const bool sized = options.paperWidth >= 1 && options.paperWidth <= 1000 && options.paperHeight >= 1 &&
                       options.paperHeight <= 1000;
    auto printer = printers_.open(lastPrinter_, sized ? options.paperWidth : 85, sized ? options.paperHeight : 100);
    if (!printer) return PrintResult::Failed;
    // Declared after the printer, so the painter is destroyed before the device it draws on, on
    // the early returns too.
    QPainter p;
    if (!p.begin(printer.get())) return PrintResult::Failed;
    drawValues(p, values);
    // end() finishes the document, so its result decides whether the print counts as done.
    return p.end() ? PrintResult::Printed : PrintResult::Failed;
}

PrintResult PrintService::printTicket(const BadgeValues &values, int printerIndex)
{
    if (!hasTemplate(folder_, TicketTemplateFile)) return PrintResult::NoTemplate;
    lastPrinter_ = choosePrinter(printers_, printerIndex);
    if (lastPrinter_.isEmpty()) return PrintResult::NoPrinter;
    // A fixed page of 58 x 60 mm; the ticket file is only checked for being there, and its own
    // page size is not read.
    auto printer = printers_.open(lastPrinter_, 58, 60);
    if (!printer) return PrintResult::Failed;
    QPainter p;
    if (!p.begin(printer.get())) return PrintResult::Failed;
    drawValues(p, values);
    return p.end() ? PrintResult::Printed : PrintResult::Failed;
}

// Draws on the page the caller has already set up: the options are ignored, and so is their paper
// size. No printer is chosen, so lastPrinter_ keeps its value.
PrintResult PrintService::previewBadge(const BadgeValues &values, const BadgeOptions &, QPrinter &printer)
{
    if (!hasTemplate(folder_, BadgeTemplateFile)) return PrintResult::NoTemplate;
    QPainter p;
    if (!p.begin(&printer)) return PrintResult::Failed;
    drawValues(p, values);
    return p.end() ? PrintResult::Printed : PrintResult::Failed;
}

}  // namespace printing
