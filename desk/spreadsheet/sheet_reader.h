#pragma once
// Reading the first worksheet of a spreadsheet file, .xlsx or .xls, told apart by content and never by
// name: "PK\3\4" is an .xlsx package (XlsxReader), the OLE2 signature D0 CF 11 E0 an .xls workbook
// (XlsReader). No widgets.
//
// A reader yields the worksheet's row count, then the cells of its first columns row by row. Files are
// bounded before anything is unpacked: a file over 100 MiB and an .xlsx part over 256 MiB unpacked are
// refused, so a hostile file cannot make the desk allocate without limit.

#include "spreadsheet/sheet_data.h"

#include <QString>

#include <memory>

class SheetReader {
public:
    static constexpr qint64 MaxFileBytes = qint64(100) * 1024 * 1024;
    static constexpr qint64 MaxPartBytes = qint64(256) * 1024 * 1024;

    virtual ~SheetReader() = default;

    // The reader for the file's content, with the first worksheet's columns 1..columns read; null with
    // `reason` (one line, for the user) when the file cannot be read.
    static std::unique_ptr<SheetReader> open(const QString &path, int columns, QString &reason);

    // The last row of the first worksheet that holds a cell (0 for an empty sheet).
    int rowCount() const { return data_.rowCount; }
    // The cells of row `row` (1-based), `columns` of them; empty cells for a missing row.
    QList<SheetCell> row(int row) const { return data_.row(row); }
    const SheetData &data() const { return data_; }

protected:
    // Reads the file into data_; false with the reason.
    virtual bool load(const QString &path, int columns, QString &reason) = 0;
    SheetData data_;
};

// .xlsx: minizip unpacks the parts; the package relationships lead to the workbook, its first <sheet> to
// the worksheet, and the workbook's relationships to the shared strings.
class XlsxReader : public SheetReader {
protected:
    bool load(const QString &path, int columns, QString &reason) override;
};

// .xls (BIFF): libfreexl, worksheet 0. Numbers follow sheetNumberText; text cells are taken as given;
// dates and times as freexl's text.
class XlsReader : public SheetReader {
protected:
    bool load(const QString &path, int columns, QString &reason) override;
};
