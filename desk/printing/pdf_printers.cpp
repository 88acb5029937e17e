#include "printing/print_service.h"

#include "printing/printer_page.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

namespace printing {

namespace {

// A printer name as part of a file name: path separators and other awkward characters become "_", and
// the name is shortened so the file name stays within the file system's limit.
QString fileNamePart(const QString &name)
{
    QString s;
    for (const QChar c : name.left(80)) {
        const bool plain = c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.';
        s += plain ? c : QChar(u'_');
    }
    return s.isEmpty() ? QStringLiteral("printer") : s;
}

}  // namespace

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

std::unique_ptr<QPrinter> PdfPrinters::open(const QString &name, double widthMm, double heightMm)
{
    if (name.isEmpty() || (!names_.contains(name) && name != default_)) return nullptr;
    const QString path =
        QDir(folder_).filePath(QStringLiteral("%1-%2.pdf").arg(fileNamePart(name)).arg(files_.size() + 1));
    // A folder that cannot take the file is a printer that cannot be opened.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) return nullptr;
    probe.close();

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setCreator(QStringLiteral("Tallyo"));
    setPrinterPage(*printer, widthMm, heightMm);
    files_.append(path);
    return printer;
}

QStringList PdfPrinters::files() const
{
    return files_;
}

}  // namespace printing
