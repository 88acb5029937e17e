#pragma once
// The export of the sign-in statistics report: every row the condition selects, read forward-only, and
// written into an .xlsx workbook with libxlsxwriter.
//
// Layout: A1:M1 merged, holding the title in bold red 20 pt, centred; row 2 the 14 headers in bold blue;
// then one row per report row, every cell a string cell with the text format "@" (so mobile numbers stay
// text and "=1+1" never becomes a formula). Column widths in characters as the screen's, row heights
// 30, 20 and 20. The file has no totals line.
//
// Writing: the workbook is written under a temporary name in the target folder and renamed over the
// target only after it was closed without error; every libxlsxwriter result is checked. On failure the
// temporary file is removed and a file already at the target stays untouched.

#include "report/sign_report_rows.h"

#include <QList>
#include <QString>

class DBAccessor;

class SignReportExport {
public:
    // Longest text a cell takes, in UTF-16 units; longer values are cut.
    static constexpr int MaxCellChars = 32767;

    explicit SignReportExport(DBAccessor &dba) : dba_(dba) {}

    // Every row the filter selects, in report order; false when the read fails.
    bool readRows(const SignReportFilter &filter, QList<signreport::Row> &rows);

    // Writes the workbook to path; false when it could not be written completely (see the top).
    static bool writeWorkbook(const QList<signreport::Row> &rows, const QString &path);

    // The chosen file name with ".xlsx" appended unless it already ends so (letter case ignored).
    static QString xlsxPath(const QString &chosen);

    // The text of a cell: cut at a NUL; U+FFFE and U+FFFF (no XML characters) become U+FFFD; the "_" of a
    // text like "_x0041_" is escaped ("_x005F_") so it is not read as the character it names; then cut to
    // MaxCellChars without splitting a character or an escape.
    static QString cellText(const QString &value);

private:
    DBAccessor &dba_;
};
