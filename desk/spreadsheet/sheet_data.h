#pragma once
// What a spreadsheet reader yields, shared by the .xlsx and .xls readers and by the XML part parsers
// (which build without the rest of the desk, for the fuzz target).

#include <QList>
#include <QMap>
#include <QString>

struct SheetCell {
    enum class Kind {
        Empty,
        Text,     // a text cell, or a date shown as text
        Number,   // `text` follows the number rule of sheetNumberText
        Boolean,  // "TRUE" or "FALSE"
        Error,    // `text` is the error value, such as "#N/A"
    };
    Kind kind = Kind::Empty;
    QString text;
};

// The cells of the first worksheet's first `columns` columns, by 1-based row number; a row that is
// not in `rows` is empty.
struct SheetData {
    int columns = 0;
    int rowCount = 0;                  // the last row that holds a cell
    QMap<int, QList<SheetCell>> rows;  // up to `columns` cells each, to the last filled one
    // The cells of row `row` (1-based): `columns` cells, empty ones for a missing row.
    QList<SheetCell> row(int row) const;
};

// The text of a number cell: an integral value below 1e15 in magnitude as integer text ("1001"),
// any other value as its shortest round-trip text ("0.1", "1.2345678901234568e+17").
QString sheetNumberText(double v);

// The largest sheet a reader accepts: Excel's own limits.
inline constexpr int SheetMaxRows = 1048576;
inline constexpr int SheetMaxColumns = 16384;
