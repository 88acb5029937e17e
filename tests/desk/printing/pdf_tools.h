#pragma once
// The command-line tools the print tests read their output with: poppler's pdfinfo, pdftotext and
// pdftoppm, and zbar's zbarimg. A tool that is missing fails the test; it never skips it.

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace pdf_tools {

struct Run {
    bool started = false;
    int exitCode = -1;
    QString out;
};

inline Run run(const QString &program, const QStringList &args)
{
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "the tool " << program.toStdString() << " could not be started (is it installed?)";
        return r;
    }
    r.started = true;
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// The first page's size in points, from pdfinfo's "Page size: W x H pts"; (-1, -1) when unreadable.
inline QSizeF pageSizePt(const QString &pdf)
{
    const Run r = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression re(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"));
    const auto m = re.match(r.out);
    if (!m.hasMatch()) return QSizeF(-1, -1);
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

inline int pageCount(const QString &pdf)
{
    const Run r = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression re(QStringLiteral(R"(Pages:\s+(\d+))"));
    const auto m = re.match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of the PDF, compared after NFKC: the PDF's glyph-to-text map may give a compatibility
// character (a Kangxi radical for "工") for a glyph two characters share.
inline QString text(const QString &pdf)
{
    const Run r =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    return r.out.normalized(QString::NormalizationForm_KC);
}

// The first page as a PNG at dpi (pdftoppm), written beside the PDF; empty when it failed.
inline QString pageImage(const QString &pdf, int dpi = 300)
{
    const QString base = pdf + QStringLiteral("-page");
    const Run r = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), pdf, base});
    if (r.exitCode != 0) return {};
    return base + QStringLiteral(".png");
}

// What zbarimg reads in an image: lines "CODE-128:20240001", "QR-Code:20240001", in its order.
inline QStringList symbols(const QString &image)
{
    const Run r = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), image});
    return r.out.split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace pdf_tools
