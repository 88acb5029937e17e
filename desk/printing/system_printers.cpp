#include "printing/print_service.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {

QStringList SystemPrinters::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString SystemPrinters::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

std::unique_ptr<QPrinter> SystemPrinters::open(const QString &name, double widthMm, double heightMm)
{
    if (name.isEmpty() || !(widthMm > 0) || !(heightMm > 0)) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Qt keeps its previous printer for a name the system does not know; only the named one will do.
    printer->setPrinterName(name);
    if (printer->printerName() != name || printer->outputFormat() != QPrinter::NativeFormat || !printer->isValid())
        return nullptr;
    printer->setFullPage(true);
    // The badge is laid out for the page exactly as given: no turning, no margins, no nearest stock size.
    const QPageSize size(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer->setPageLayout(layout);
    printer->setCopyCount(1);
    return printer;
}

}  // namespace printing
