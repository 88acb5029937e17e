#pragma once
// Printing a person's badge or ticket: the template read anew from the program folder for every print,
// filled with the person's values and pictures, drawn on a printer the system has.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace printing {

// The values a badge or ticket is filled with.
struct BadgeValues {
    QString name;
    QString company;
    QString job;
    QString remark;
    QString empNo;
    QImage photo;  // null: picture1 stays empty
    QImage qr;     // null: picture2 stays empty
};

// How the badge is filled (from the settings).
struct BadgeOptions {
    int paperWidth = 0;               // mm; outside 1-1000: the template's own page size
    int paperHeight = 0;              // mm
    int qrOrBarCode = 0;              // 0: picture2 shows the QR image and BarCode1 is hidden; else picture2 is hidden
    bool printImg = false;            // picture3 shows "card.jpg" from the program folder
    bool honourBarcodeChoice = true;  // false: the ID-card desk's rule (picture2 := QR, BarCode1 untouched)
    int printerIndex = 0;             // index into the system's printer list; outside it: the default printer
};

enum class PrintResult { Printed, NoTemplate, NoPrinter, Failed };

// The printers the desk can use. The program uses the system's (CUPS); tests write PDFs.
class PrinterProvider {
public:
    virtual ~PrinterProvider() = default;
    virtual QStringList printerNames() const = 0;
    virtual QString defaultPrinterName() const = 0;
    // A printer set up for one page of width x height mm, portrait as given, full page, no margins;
    // nullptr when it cannot be opened.
    virtual std::unique_ptr<QPrinter> open(const QString &name, double widthMm, double heightMm) = 0;
};

// The printer name for an index of the list: the entry, else the default printer; empty when none.
QString choosePrinter(const PrinterProvider &printers, int index);

// The system's printers (CUPS through Qt): QPrinterInfo's names in their order, its default, a
// QPrinter(HighResolution) by name with full page, zero margins and the page size as given.
class SystemPrinters : public PrinterProvider {
public:
    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    std::unique_ptr<QPrinter> open(const QString &name, double widthMm, double heightMm) override;
};

// Printers that write PDF files into a folder: "<folder>/<printer name>-<n>.pdf" (tests and the tool).
class PdfPrinters : public PrinterProvider {
public:
    PdfPrinters(const QString &folder, const QStringList &names, const QString &defaultName);
    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    std::unique_ptr<QPrinter> open(const QString &name, double widthMm, double heightMm) override;
    // The files written so far, oldest first.
    QStringList files() const;

private:
    QString folder_;
    QStringList names_;
    QString default_;
    QStringList files_;
};

// Fills the templates and prints them. The template is read anew from the program folder for every
// print and preview, so an edited template takes effect at the next print. One copy each.
class PrintService {
public:
    PrintService(const QString &programFolder, PrinterProvider &printers);

    PrintResult printBadge(const BadgeValues &values, const BadgeOptions &options);
    // The ticket template as stored (no page size, no picture rules), on the printer at printerIndex.
    PrintResult printTicket(const BadgeValues &values, int printerIndex);
    // Draws the filled badge on printer (a preview's page); NoTemplate when the template is unreadable.
    PrintResult previewBadge(const BadgeValues &values, const BadgeOptions &options, QPrinter &printer);
    // The printer the last print chose (for "胸卡打印失败，请检查打印机“<name>”！").
    QString lastPrinterName() const { return lastPrinter_; }

private:
    QString folder_;
    PrinterProvider &printers_;
    QString lastPrinter_;
};

}  // namespace printing
