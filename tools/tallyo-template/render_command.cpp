// render: a template filled with the given values and pictures, as the desk prints it, to a PDF (one
// page of the template's size at printer resolution) or a PNG (300 dpi).

#include "commands.h"
#include "printing/badge_filler.h"
#include "printing/printer_page.h"
#include "printing/report_renderer.h"
#include "printing/report_template.h"
#include "qr/qr_painter.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextStream>

using namespace printing;

namespace {

// Returns 1 so a caller can report and leave in one statement; failed writes go through here too,
// not just bad arguments.
int usageError(const QString &what)
{
    QTextStream(stderr) << "tallyo-template render: " << what << "\n";
    return 1;
}

// The two arrays are paired by index, so a new field needs an entry at the same position in both
// and a higher loop bound. Names match in any case; an unknown one returns false and leaves v
// untouched.
bool setField(BadgeValues &v, const QString &field, const QString &value)
{
    QString *fields[] = {&v.name, &v.company, &v.job, &v.remark, &v.empNo};
    const char *names[] = {"Name", "Company", "Job", "Remark", "EmpNo"};
    for (int i = 0; i < 5; ++i) {
        if (field.compare(QString::fromLatin1(names[i]), Qt::CaseInsensitive) == 0) {
            *fields[i] = value;
            return true;
        }
    }
    return false;
}

}  // namespace

int renderCommand(const QStringList &args)
{
    QStringList positional;
    BadgeValues values;
    BadgeOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // An option that needs a value but comes last fails its own branch and falls through to
        // the "--" branch, which reports it as unknown.
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--set") && hasValue) {
            const QString s = args.at(++i);
            // Splits at the first '=', so "Name=a=b" stores "a=b" and "Name=" stores an empty
            // value. A missing '=' gives -1 and an empty field name gives 0; both are refused.
            const qsizetype eq = s.indexOf(u'=');
            if (eq <= 0 || !setField(values, s.left(eq), s.mid(eq + 1)))
                return usageError(QStringLiteral("--set takes Name, Company, Job, Remark or EmpNo=value"));
        } else if (a == QStringLiteral("--photo") && hasValue) {
            QImageReader reader(args.at(++i));
            // Must be set before read(), which then applies the orientation stored in the image
            // file.
            reader.setAutoTransform(true);
            values.photo = reader.read();
            if (values.photo.isNull())
                return usageError(QStringLiteral("cannot read the photo: ") + reader.errorString());
        } else if (a == QStringLiteral("--qr") && hasValue) {
            values.qr = QrPainter::render(args.at(++i));
            if (values.qr.isNull()) return usageError(QStringLiteral("the QR text cannot be encoded"));
        } else if (a == QStringLiteral("--paper") && hasValue) {
            // The anchors make the whole argument match: "90x130" gives width 90 and height 130,
            // while "90.5x130" is refused.
            const auto m = QRegularExpression(QStringLiteral("^(\\d+)[xX](\\d+)$")).match(args.at(++i));
            if (!m.hasMatch()) return usageError(QStringLiteral("--paper takes WxH in whole millimetres"));
            options.paperWidth = m.captured(1).toInt();
            options.paperHeight = m.captured(2).toInt();
        } else if (a == QStringLiteral("--barcode")) {
            options.qrOrBarCode = 1;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usageError(QStringLiteral("unknown option ") + a);
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) return usageError(QStringLiteral("TEMPLATE and OUT.pdf|OUT.png are needed"));
    const QString out = positional.at(1);
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != QStringLiteral("pdf") && suffix != QStringLiteral("png"))
        return usageError(QStringLiteral("the output must end in .pdf or .png"));

    TemplateError error;
    std::optional<ReportTemplate> t = readTemplate(positional.at(0), &error);
    if (!t) {
        QTextStream(stderr) << "unreadable template: " << error.toString() << "\n";
        return 2;
    }
    // The template is moved into the renderer, so t must not be used from here on; the page size
    // below comes from r.report().
    ReportRenderer r(std::move(*t));
    BadgeFiller(QFileInfo(positional.at(0)).absolutePath()).fillBadge(r, values, options);

    if (suffix == QStringLiteral("png")) {
        if (!r.renderImage(300).save(out, "PNG")) return usageError(QStringLiteral("cannot write ") + out);
        return 0;
    }
    // The output format, file name and page size are set before paint(), because a page size
    // changed after painting has begun does not affect the current page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    printer.setCreator(QStringLiteral("Tallyo"));
    setPrinterPage(printer, r.report().page.width, r.report().page.height);
    if (!r.paint(printer)) return usageError(QStringLiteral("cannot write ") + out);
    return 0;
}
