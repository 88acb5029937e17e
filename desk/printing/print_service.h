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

}  // namespace printing
