#include "printing/badge_filler.h"

#include <QDir>
#include <QImageReader>

namespace printing {

namespace {

// "card.jpg" from the program folder; a missing or undecodable file (or one past Qt's allocation
// limit) leaves the background empty and the rest prints.
QImage cardImage(const QString &folder)
{
    QImageReader reader(QDir(folder).filePath(QString::fromLatin1(BadgeFiller::CardImageFile)));
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

FieldValues fieldValues(const BadgeValues &values)
{
    return FieldValues{values.name, values.company, values.job, values.remark, values.empNo};
}

BadgeFiller::BadgeFiller(QString programFolder) : folder_(std::move(programFolder)) {}

void BadgeFiller::fillBadge(ReportRenderer &r, const BadgeValues &values, const BadgeOptions &options) const
{
    r.setValues(fieldValues(values));
    ReportTemplate &t = r.report();

    if (t.page.name.compare(QStringLiteral("Page1"), Qt::CaseInsensitive) == 0 && options.paperWidth >= MinPaperMm &&
        options.paperWidth <= MaxPaperMm && options.paperHeight >= MinPaperMm && options.paperHeight <= MaxPaperMm) {
        t.page.width = options.paperWidth;
        t.page.height = options.paperHeight;
    }

    r.setPicture(QStringLiteral("picture1"), values.photo);

    if (!options.honourBarcodeChoice || options.qrOrBarCode == 0) {
        // The QR image is sharp-edged: it is scaled without smoothing so its modules stay readable.
        r.setPicture(QStringLiteral("picture2"), values.qr, false);
        if (options.honourBarcodeChoice) {
            if (ReportObject *bar = t.find(QStringLiteral("BarCode1"))) bar->visible = false;
        }
    } else if (ReportObject *qr = t.find(QStringLiteral("picture2"))) {
        qr->visible = false;
    }

    if (options.printImg && t.find(QStringLiteral("picture3")))
        r.setPicture(QStringLiteral("picture3"), cardImage(folder_));
}

void BadgeFiller::fillTicket(ReportRenderer &r, const BadgeValues &values) const
{
    r.setValues(fieldValues(values));
}

}  // namespace printing
