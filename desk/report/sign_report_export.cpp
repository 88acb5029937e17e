#include "report/sign_report_export.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "report/sign_report_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Title and header colours as RGB: the red and blue of the report.
constexpr lxw_color_t kTitleColor = 0xFF0000;
constexpr lxw_color_t kHeaderColor = 0x0000FF;

// Writes one workbook to file (which must not be the target itself). False at the first failing call;
// the workbook is always closed (and freed) before returning.
bool writeTo(const QList<signreport::Row> &rows, const QByteArray &file)
{
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) return false;
    bool ok = true;
    auto check = [&ok](lxw_error e) {
        if (e != LXW_NO_ERROR) ok = false;
    };

    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *titleFmt = workbook_add_format(book);
    lxw_format *headerFmt = workbook_add_format(book);
    lxw_format *textFmt = workbook_add_format(book);
    if (!sheet || !titleFmt || !headerFmt || !textFmt) ok = false;

    if (ok) {
        format_set_bold(titleFmt);
        format_set_font_size(titleFmt, 20);
        format_set_font_color(titleFmt, kTitleColor);
        format_set_align(titleFmt, LXW_ALIGN_CENTER);
        format_set_align(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
        format_set_bold(headerFmt);
        format_set_font_color(headerFmt, kHeaderColor);
        format_set_num_format(headerFmt, "@");
        format_set_num_format(textFmt, "@");

        for (int c = 0; c < signreport::ColumnCount && ok; ++c)
            check(worksheet_set_column(sheet, c, c, signreport::columnChars(c), nullptr));
        check(worksheet_set_row(sheet, 0, 30, nullptr));
        check(worksheet_set_row(sheet, 1, 20, nullptr));
        // The title spans A:M, as the report always had it; the 14th column stands beside it.
        check(worksheet_merge_range(sheet, 0, 0, 0, 12, SignReportModel::title().toUtf8().constData(), titleFmt));
        const QStringList &headers = signreport::headers();
        for (int c = 0; c < signreport::ColumnCount && ok; ++c)
            check(worksheet_write_string(sheet, 1, c, headers.at(c).toUtf8().constData(), headerFmt));

        lxw_row_t r = 2;
        for (const signreport::Row &row : rows) {
            if (!ok) break;
            check(worksheet_set_row(sheet, r, 20, nullptr));
            for (int c = 0; c < signreport::ColumnCount && ok; ++c) {
                const QByteArray text = SignReportExport::cellText(row.value(c)).toUtf8();
                check(worksheet_write_string(sheet, r, c, text.constData(), textFmt));
            }
            ++r;
        }
    }
    // Closing writes the file; it also frees the workbook, so it runs even after a failure.
    const lxw_error closed = workbook_close(book);
    return ok && closed == LXW_NO_ERROR;
}

}  // namespace

bool SignReportExport::readRows(const SignReportFilter &filter, QList<signreport::Row> &rows)
{
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT ") + signreport::rowColumns() + signreport::fromWhere(filter, binds) +
                        signreport::rowOrder();
    Dataset ds;
    if (!dba_.ReadLargeDataset(sql, binds, 50, ds)) return false;
    QList<signreport::Row> out;
    out.reserve(ds.recordCount());
    for (ds.first(); !ds.eof(); ds.next()) out << signreport::rowOf(ds);
    rows = std::move(out);
    return true;
}

bool SignReportExport::writeWorkbook(const QList<signreport::Row> &rows, const QString &path)
{
    const QFileInfo target(path);
    // A folder or a read-only file at the target is not replaced (a rename would replace the file). A file
    // without any write bit counts as read-only even for a user who may write anyway.
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (target.isDir() || (target.exists() && (!target.isWritable() || !(target.permissions() & anyWrite))))
        return false;

    QString temp;
    {
        QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        reserve.setAutoRemove(false);
        if (!reserve.open()) return false;
        // The report is an ordinary document, not a private temporary file.
        reserve.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
        temp = reserve.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temp);
    const bool written = writeTo(rows, tempName);
    if (!written || std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QString SignReportExport::xlsxPath(const QString &chosen)
{
    if (chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return chosen;
    return chosen + QStringLiteral(".xlsx");
}

QString SignReportExport::cellText(const QString &value)
{
    qsizetype end = value.indexOf(QChar(0));
    if (end < 0) end = value.size();
    const QStringView plain = QStringView(value).left(end);
    if (end <= MaxCellChars && !plain.contains(u'_') && !plain.contains(u'\uFFFE') && !plain.contains(u'\uFFFF'))
        return plain.toString();
    auto isHex = [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    QString text;
    for (qsizetype i = 0; i < end; ++i) {
        QString piece(value.at(i));
        if (value.at(i).isHighSurrogate() && i + 1 < end && value.at(i + 1).isLowSurrogate()) {
            piece += value.at(++i);
        } else if (value.at(i) == u'\uFFFE' || value.at(i) == u'\uFFFF') {
            // No XML character at all, and the writer escapes only control characters: one of them in a
            // name would leave a file spreadsheet programs refuse.
            piece = QChar(QChar::ReplacementCharacter);
        } else if (value.at(i) == u'_' && end - i >= 7 && value.at(i + 1) == u'x' && value.at(i + 6) == u'_' &&
                   isHex(value.at(i + 2)) && isHex(value.at(i + 3)) && isHex(value.at(i + 4)) &&
                   isHex(value.at(i + 5))) {
            // Spreadsheet programs read "_xHHHH_" as the character it names; its "_" is written escaped so
            // that such a text reads back as typed.
            piece = QStringLiteral("_x005F_");
        }
        // The limit holds for the text as written, and no character or escape is split.
        if (text.size() + piece.size() > MaxCellChars) break;
        text += piece;
    }
    return text;
}
