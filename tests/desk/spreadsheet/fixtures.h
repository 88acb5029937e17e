#pragma once
// Spreadsheet files for the reader and import tests: workbooks written with libxlsxwriter, and .xlsx
// packages put together part by part where a case needs XML that libxlsxwriter never writes.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <algorithm>

#include <minizip/zip.h>
#include <zlib.h>

#include <xlsxwriter.h>

namespace sheetfix {

// One cell of a written sheet: a QString is written as a string, a double or integer as a number,
// a bool as a boolean; an invalid QVariant leaves the cell empty.
using Rows = QList<QVariantList>;

struct WriteOptions {
    bool inlineStrings = false;  // libxlsxwriter's constant-memory mode writes inline strings
    bool secondSheetActive = false;
    Rows secondSheet;  // a second worksheet (written when not empty or when secondSheetActive)
};

inline void writeRows(lxw_worksheet *ws, const Rows &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            if (!v.isValid()) continue;
            switch (v.typeId()) {
            case QMetaType::QString:
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(ws, lxw_row_t(r), lxw_col_t(c), v.toBool(), nullptr);
                break;
            default:
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                break;
            }
        }
    }
}

// Writes `rows` (row 1 first) to the first worksheet of a new .xlsx file; true when written.
inline bool writeXlsx(const QString &path, const Rows &rows, const WriteOptions &opt = {})
{
    lxw_workbook_options o{};
    o.constant_memory = opt.inlineStrings ? LXW_TRUE : LXW_FALSE;
    const QByteArray p = path.toUtf8();
    lxw_workbook *wb = workbook_new_opt(p.constData(), &o);
    if (!wb) return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "人员");
    writeRows(ws, rows);
    if (opt.secondSheetActive || !opt.secondSheet.isEmpty()) {
        lxw_worksheet *ws2 = workbook_add_worksheet(wb, "其他");
        writeRows(ws2, opt.secondSheet);
        if (opt.secondSheetActive) worksheet_activate(ws2);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Writes a zip package with the given parts (name → bytes); an optional password encrypts every part.
inline bool writePackage(const QString &path, const QMap<QString, QByteArray> &parts, const char *password = nullptr)
{
    zipFile zip = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (auto it = parts.begin(); ok && it != parts.end(); ++it) {
        const QByteArray &data = it.value();
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        zip_fileinfo info{};
        ok = zipOpenNewFileInZip3_64(zip, it.key().toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                     Z_DEFAULT_STRATEGY, password, crc, 1) == ZIP_OK;
        // Written in slices: zipWriteInFileInZip takes an unsigned length.
        for (qsizetype at = 0; ok && at < data.size(); at += 1 << 24) {
            const qsizetype n = std::min<qsizetype>(1 << 24, data.size() - at);
            ok = zipWriteInFileInZip(zip, data.constData() + at, unsigned(n)) == ZIP_OK;
        }
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The parts of a minimal package whose first worksheet is `sheetXml` (the <sheetData> content) and whose
// shared strings are `sharedXml` (the <si> elements; no part when empty).
inline QMap<QString, QByteArray> minimalParts(const QByteArray &sheetData, const QByteArray &sharedItems = {})
{
    QMap<QString, QByteArray> parts;
    parts[QStringLiteral("[Content_Types].xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    parts[QStringLiteral("_rels/.rels")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    parts[QStringLiteral("xl/workbook.xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                      "Target=\"worksheets/sheet1.xml\"/>";
    if (!sharedItems.isEmpty()) {
        rels += "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"/xl/sharedStrings.xml\"/>";
        parts[QStringLiteral("xl/sharedStrings.xml")] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
            sharedItems + "</sst>";
    }
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] = rels + "</Relationships>";
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
        sheetData + "</sheetData></worksheet>";
    return parts;
}

}  // namespace sheetfix
