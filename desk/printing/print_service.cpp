/*
 * Turns a person's values into a printed or previewed page: the template is loaded, moved into a
 * ReportRenderer, filled by BadgeFiller and painted. The two print calls choose a printer only
 * after the filling, so a missing template is reported before a missing printer. A preview takes
 * the same path up to the filling, then sets the page of the printer it was handed and paints
 * there. lastPrinter_ is the state the print calls leave behind for lastPrinterName(); a preview
 * does not touch it.
 */
#include "printing/print_service.h"

#include "printing/badge_filler.h"
#include "printing/printer_page.h"
#include "printing/report_renderer.h"
#include "printing/report_template.h"

#include <QDir>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cstdio>

namespace printing {

namespace {

// The template for one print, read anew from the program folder. A missing file is simply no template;
// an unreadable one also prints nothing, and its reason (file and line) goes to stderr for whoever
// edits it.
std::optional<ReportTemplate> loadTemplate(const QString &folder, const char *file)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(file));
    const QFileInfo there(path);
    if (!there.exists()) return std::nullopt;
    TemplateError error;
    std::optional<ReportTemplate> t = readTemplate(path, &error);
    if (!t) std::fprintf(stderr, "Template not printed: %s\n", qUtf8Printable(error.toString()));
    return t;
}

}  // namespace

void setPrinterPage(QPrinter &printer, double widthMm, double heightMm)
{
    // ExactMatch keeps a size that is only close to a standard paper as it is; Qt's default fuzzy
    // match would turn it into that paper.
    const QPageSize size(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

QString choosePrinter(const PrinterProvider &printers, int index)
{
    const QStringList names = printers.printerNames();
    if (index >= 0 && index < names.size()) return names.at(index);
    return printers.defaultPrinterName();
}

PrintService::PrintService(const QString &programFolder, PrinterProvider &printers)
    : folder_(programFolder), printers_(printers)
{}

namespace {

// Opens the printer at the page size the report holds at this moment, so the size must be settled
// before the call. No printer, and a painter that fails to begin or to end, both come back as
// Failed.
PrintResult printOn(PrinterProvider &printers, const QString &name, const ReportRenderer &r)
{
    const ReportPage &page = r.report().page;
    std::unique_ptr<QPrinter> printer = printers.open(name, page.width, page.height);
    if (!printer) return PrintResult::Failed;
    printer->setCopyCount(1);
    return r.paint(*printer) ? PrintResult::Printed : PrintResult::Failed;
}

}  // namespace

PrintResult PrintService::printBadge(const BadgeValues &values, const BadgeOptions &options)
{
    // Cleared first, so that after NoTemplate the name is empty and not the one of an earlier
    // print.
    lastPrinter_.clear();
    std::optional<ReportTemplate> t = loadTemplate(folder_, BadgeTemplateFile);
    if (!t) return PrintResult::NoTemplate;
    ReportRenderer r(std::move(*t));
    BadgeFiller(folder_).fillBadge(r, values, options);

    lastPrinter_ = choosePrinter(printers_, options.printerIndex);
    if (lastPrinter_.isEmpty()) return PrintResult::NoPrinter;
    return printOn(printers_, lastPrinter_, r);
}

PrintResult PrintService::printTicket(const BadgeValues &values, int printerIndex)
{
    lastPrinter_.clear();
    std::optional<ReportTemplate> t = loadTemplate(folder_, TicketTemplateFile);
    if (!t) return PrintResult::NoTemplate;
    ReportRenderer r(std::move(*t));
    BadgeFiller(folder_).fillTicket(r, values);

    lastPrinter_ = choosePrinter(printers_, printerIndex);
    if (lastPrinter_.isEmpty()) return PrintResult::NoPrinter;
    return printOn(printers_, lastPrinter_, r);
}

PrintResult PrintService::previewBadge(const BadgeValues &values, const BadgeOptions &options, QPrinter &printer)
{
    std::optional<ReportTemplate> t = loadTemplate(folder_, BadgeTemplateFile);
    if (!t) return PrintResult::NoTemplate;
    ReportRenderer r(std::move(*t));
    BadgeFiller(folder_).fillBadge(r, values, options);
    // Taken from the report as it stands after the filling, and set before paint() begins the page
    // on this printer.
    setPrinterPage(printer, r.report().page.width, r.report().page.height);
    return r.paint(printer) ? PrintResult::Printed : PrintResult::Failed;
}

}  // namespace printing
