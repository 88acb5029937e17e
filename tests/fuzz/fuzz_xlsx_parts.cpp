// libFuzzer target: the bytes of one XML part of an .xlsx package, given to every part parser the
// reader has (relationships, workbook, shared strings, worksheet), the worksheet with the shared
// strings just parsed from the same bytes so that its string references resolve. Built without the
// rest of the desk: the parsers need only QtCore.

#include "spreadsheet/xlsx_parts.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    QList<xlsx::Relationship> rels;
    xlsx::parseRelationships(xml, rels, error);
    for (const xlsx::Relationship &r : rels) xlsx::resolveTarget(QStringLiteral("xl/workbook.xml"), r.target);
    QString id;
    xlsx::parseFirstSheetId(xml, id, error);
    xlsx::SharedStrings shared;
    xlsx::parseSharedStrings(xml, shared, error);
    SheetData sheet;
    if (xlsx::parseSheet(xml, shared, 11, sheet, error)) {
        // Stored rows lie within the row count and hold at most the asked-for columns.
        for (auto it = sheet.rows.cbegin(); it != sheet.rows.cend(); ++it) {
            if (it->isEmpty() || it->size() > 11 || it.key() < 1 || it.key() > sheet.rowCount) __builtin_trap();
        }
        for (qsizetype i = 0; i < shared.size(); ++i) shared.at(i);
    }
    return 0;
}
