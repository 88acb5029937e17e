#include "report/sign_report_export.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "report/sign_report_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <cstdio>
#include <type_traits>

namespace {

// Title and header colours as RGB: the red and blue of the report.
constexpr lxw_color_t kTitleColor = 0xFF0000;
constexpr lxw_color_t kHeaderColor = 0x0000FF;

// libxlsxwriter, loaded into a link-map namespace of its own. It zips through the system's minizip, and
// QuaZip (the spreadsheet import) exports minizip's function names with other signatures; in one
// namespace whichever library the loader meets first serves both, and the other crashes (workbook_close
// ends in QuaZip's zipOpen3). dlmopen gives the writer its own minizip, zlib and C library, whatever
// else the program links.
struct XlsxWriterLib {
    decltype(&::workbook_new) workbookNew = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::workbook_add_format) addFormat = nullptr;
    decltype(&::workbook_close) close = nullptr;
    decltype(&::format_set_bold) setBold = nullptr;
    decltype(&::format_set_font_size) setFontSize = nullptr;
    decltype(&::format_set_font_color) setFontColor = nullptr;
    decltype(&::format_set_align) setAlign = nullptr;
    decltype(&::format_set_num_format) setNumFormat = nullptr;
    decltype(&::worksheet_set_column) setColumn = nullptr;
    decltype(&::worksheet_set_row) setRow = nullptr;
    decltype(&::worksheet_merge_range) mergeRange = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;

    bool loaded() const { return writeString != nullptr; }

    // The library once per run; not loaded() when it or one of its functions is missing.
    static const XlsxWriterLib &get()
    {
        static const XlsxWriterLib lib = load();
        return lib;
    }

private:
    static XlsxWriterLib load()
    {
        XlsxWriterLib lib;
        void *handle = nullptr;
        for (const char *name : {"libxlsxwriter.so.4", "libxlsxwriter.so"}) {
            handle = ::dlmopen(LM_ID_NEWLM, name, RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
        }
        if (!handle) return lib;
        bool all = true;
        auto bind = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
            all = all && fn != nullptr;
        };
        XlsxWriterLib out;
        bind(out.workbookNew, "workbook_new");
        bind(out.addWorksheet, "workbook_add_worksheet");
        bind(out.addFormat, "workbook_add_format");
        bind(out.close, "workbook_close");
        bind(out.setBold, "format_set_bold");
        bind(out.setFontSize, "format_set_font_size");
        bind(out.setFontColor, "format_set_font_color");
        bind(out.setAlign, "format_set_align");
        bind(out.setNumFormat, "format_set_num_format");
        bind(out.setColumn, "worksheet_set_column");
        bind(out.setRow, "worksheet_set_row");
        bind(out.mergeRange, "worksheet_merge_range");
        bind(out.writeString, "worksheet_write_string");
        // The namespace stays loaded for the rest of the run (namespaces are few; one is enough).
        return all ? out : lib;
    }
};

// Writes one workbook to file (which must not be the target itself). False at the first failing call;
// the workbook is always closed (and freed) before returning.
bool writeTo(const QList<signreport::Row> &rows, const QByteArray &file)
{
    const XlsxWriterLib &x = XlsxWriterLib::get();
    if (!x.loaded()) return false;
    lxw_workbook *book = x.workbookNew(file.constData());
    if (!book) return false;
    bool ok = true;
    auto check = [&ok](lxw_error e) {
        if (e != LXW_NO_ERROR) ok = false;
    };

    lxw_worksheet *sheet = x.addWorksheet(book, nullptr);
    lxw_format *titleFmt = x.addFormat(book);
    lxw_format *headerFmt = x.addFormat(book);
    lxw_format *textFmt = x.addFormat(book);
    if (!sheet || !titleFmt || !headerFmt || !textFmt) ok = false;

    if (ok) {
        x.setBold(titleFmt);
        x.setFontSize(titleFmt, 20);
        x.setFontColor(titleFmt, kTitleColor);
        x.setAlign(titleFmt, LXW_ALIGN_CENTER);
        x.setAlign(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
        x.setBold(headerFmt);
        x.setFontColor(headerFmt, kHeaderColor);
        x.setNumFormat(headerFmt, "@");
        x.setNumFormat(textFmt, "@");

        for (int c = 0; c < signreport::ColumnCount && ok; ++c)
            check(x.setColumn(sheet, c, c, signreport::columnChars(c), nullptr));
        check(x.setRow(sheet, 0, 30, nullptr));
        check(x.setRow(sheet, 1, 20, nullptr));
        // The title spans A:M, as the report always had it; the 14th column stands beside it.
        check(x.mergeRange(sheet, 0, 0, 0, 12, SignReportModel::title().toUtf8().constData(), titleFmt));
        const QStringList &headers = signreport::headers();
        for (int c = 0; c < signreport::ColumnCount && ok; ++c)
            check(x.writeString(sheet, 1, c, headers.at(c).toUtf8().constData(), headerFmt));

        lxw_row_t r = 2;
        for (const signreport::Row &row : rows) {
            if (!ok) break;
            check(x.setRow(sheet, r, 20, nullptr));
            for (int c = 0; c < signreport::ColumnCount && ok; ++c) {
                const QByteArray text = SignReportExport::cellText(row.value(c)).toUtf8();
                check(x.writeString(sheet, r, c, text.constData(), textFmt));
            }
            ++r;
        }
    }
    // Closing writes the file; it also frees the workbook, so it runs even after a failure.
    const lxw_error closed = x.close(book);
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
