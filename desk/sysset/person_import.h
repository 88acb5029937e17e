#pragma once
// The import of persons from a spreadsheet (.xlsx or .xls, told apart by content): read the first
// worksheet's columns 1-11, check every row, then write all of them in one transaction or none.
//
// GUI-free. The settings dialog runs read, check and write as one background job on a session of its
// own; the job reports busy (0, 0) while reading and (row, rows) while writing.

#include "spreadsheet/sheet_data.h"

#include <QList>
#include <QString>
#include <QStringList>

class DbConnection;
class JobProgress;

// One spreadsheet row, as texts of columns 1-11 (missing cells are empty texts).
struct ImportRow {
    int sheetRow = 0;  // 1-based row number in the worksheet, for error messages
    QStringList cells;
    // The kind of cell each text came from, parallel to `cells` (a missing entry counts as text): an
    // error cell and a number that has lost digits are refused by check().
    QList<SheetCell::Kind> kinds;
};

// A refused cell: row and column are 1-based worksheet positions; columnName is the person editor's
// caption of that column.
struct ImportError {
    int row = 0;
    int column = 0;
    QString columnName;
    QString reason;
};

struct ImportPlan {
    QList<ImportRow> rows;  // cleaned rows to write (reading stopped at the first empty person number)
    QList<ImportError> errors;
    bool ok() const { return errors.isEmpty(); }
};

struct ImportResult {
    bool ok = false;
    int inserted = 0;  // new persons
    int skipped = 0;   // person numbers that already existed
    QString message;   // on failure: the whole text the dialog shows
};

class PersonImport {
public:
    // Reads the file. False with `reason` (one line, for the failure message) on an unreadable file.
    bool read(const QString &path, QList<ImportRow> &rows, QString &reason);
    // Cleans and checks every row; no database access.
    ImportPlan check(const QList<ImportRow> &rows) const;
    // Writes a plan without errors through `session` in one transaction; progress may be null.
    ImportResult write(const ImportPlan &plan, DbConnection &session, JobProgress *progress);
    // "Excel表格人员数据导入失败，请稍后再试！错误信息：", up to 20 error lines, then the count line.
    static QString errorMessage(const ImportPlan &plan);
    // The failure text for a file that could not be read, with its reason.
    static QString readFailureMessage(const QString &reason);

    // The person editor's caption of column 1-11 ("编号", "人员类别", "姓名", ...).
    static QString columnName(int column);
};
