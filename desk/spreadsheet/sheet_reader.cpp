/*
 * Picks a reader by the file's leading bytes and has it fill data_ completely before the caller
 * gets it, so later row access touches no file. The .xlsx path walks from package relationships to
 * workbook to worksheet, unpacking each part in memory and parsing it before the next. The .xls
 * path copies cells out of a libfreexl handle. Failures stop at once with a reason, and open()
 * then returns null, so a half-filled reader never reaches the caller.
 */
#include "spreadsheet/sheet_reader.h"

#include "spreadsheet/xlsx_parts.h"

#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <freexl.h>

std::unique_ptr<SheetReader> SheetReader::open(const QString &path, int columns, QString &reason)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("无法打开文件：%1").arg(f.errorString());
        return nullptr;
    }
    if (f.size() > MaxFileBytes) {
        reason = QStringLiteral("文件超过%1 MB").arg(MaxFileBytes / (1024 * 1024));
        return nullptr;
    }
    // Both signatures are four bytes long, so eight are enough. The file is closed here because
    // the chosen reader opens it again by path.
    const QByteArray head = f.read(8);
    f.close();
    std::unique_ptr<SheetReader> reader;
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        reader = std::make_unique<XlsxReader>();
    } else if (head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0"))) {
        reader = std::make_unique<XlsReader>();
    } else {
        reason = head.isEmpty() ? QStringLiteral("文件是空的") : QStringLiteral("文件不是.xlsx或.xls电子表格");
        return nullptr;
    }
    if (!reader->load(path, columns, reason)) return nullptr;
    return reader;
}

namespace {

// An open package; closed when it goes.
struct Package {
    unzFile zip = nullptr;
    // Closing in the destructor covers the many early returns of XlsxReader::load. A failed
    // unzOpen64 leaves zip null, and there is nothing to close.
    ~Package()
    {
        if (zip) unzClose(zip);
    }
};

// One part of the package, unpacked with the size cap enforced while reading (the size in the header
// may lie). False with the reason.
bool readPart(unzFile zip, const QString &name, QByteArray &out, QString &reason)
{
    out.clear();
    const QString cap = QStringLiteral("%1解压后超过%2 MB").arg(name).arg(SheetReader::MaxPartBytes / (1024 * 1024));
    const QString damaged = QStringLiteral("文件已损坏（%1）").arg(name);
    // Part names compare without regard to case (2: case-insensitive).
    if (unzLocateFile(zip, name.toUtf8().constData(), 2) != UNZ_OK) {
        reason = QStringLiteral("文件中缺少%1").arg(name);
        return false;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        reason = damaged;
        return false;
    }
    // Bit 0 of a zip entry's flags marks it as encrypted. Testing it here gives the user that
    // reason instead of a report of damage.
    if (info.flag & 1) {
        reason = QStringLiteral("文件已加密");
        return false;
    }
    // This early refusal also bounds the reserve below, which takes its size from the header.
    if (info.uncompressed_size > quint64(SheetReader::MaxPartBytes)) {
        reason = cap;
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        reason = damaged;
        return false;
    }
    out.reserve(static_cast<qsizetype>(info.uncompressed_size));
    static constexpr unsigned Chunk = 1 << 16;
    QByteArray buf(Chunk, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buf.data(), Chunk);
        if (n < 0) {
            reason = damaged;
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before the append, so out never grows past the cap even when the header declared
        // a smaller size.
        if (out.size() + n > SheetReader::MaxPartBytes) {
            reason = cap;
            ok = false;
            break;
        }
        out.append(buf.constData(), n);
    }
    // The CRC is checked on closing a part read to its end.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && closed != UNZ_OK) {
        reason = damaged;
        ok = false;
    }
    if (!ok) out.clear();
    return ok;
}

// Relationship types are compared by their ending, because the transitional and strict forms of
// the format put different URI prefixes before the same last segment.
const char *const kOfficeDocument = "/officeDocument";
const char *const kSharedStrings = "/sharedStrings";

}  // namespace

bool XlsxReader::load(const QString &path, int columns, QString &reason)
{
    Package package;
    package.zip = unzOpen64(QFile::encodeName(path).constData());
    unzFile zip = package.zip;
    if (!zip) {
        reason = QStringLiteral("文件已损坏或不是有效的.xlsx文件");
        return false;
    }
    QByteArray bytes;
    QString err;
    QList<xlsx::Relationship> rels;
    if (!readPart(zip, QStringLiteral("_rels/.rels"), bytes, reason)) return false;
    if (!xlsx::parseRelationships(bytes, rels, err)) {
        reason = err;
        return false;
    }
    QString workbook;
    for (const xlsx::Relationship &r : rels) {
        if (!r.external && r.type.endsWith(QLatin1String(kOfficeDocument))) {
            // Package relationships resolve against the root, hence the empty base; those of the
            // workbook below resolve against the workbook's own path.
            workbook = xlsx::resolveTarget(QString(), r.target);
            break;
        }
    }
    if (workbook.isEmpty()) {
        reason = QStringLiteral("文件中没有工作簿");
        return false;
    }
    if (!readPart(zip, workbook, bytes, reason)) return false;
    QString sheetId;
    if (!xlsx::parseFirstSheetId(bytes, sheetId, err)) {
        reason = err;
        return false;
    }
    if (!readPart(zip, xlsx::relationshipsPart(workbook), bytes, reason)) return false;
    if (!xlsx::parseRelationships(bytes, rels, err)) {
        reason = err;
        return false;
    }
    QString sheet, shared;
    for (const xlsx::Relationship &r : rels) {
        if (r.external) continue;
        // The worksheet is found by the id the workbook gave, the shared strings by type, so their
        // order in the list does not matter.
        if (r.id == sheetId)
            sheet = xlsx::resolveTarget(workbook, r.target);
        else if (r.type.endsWith(QLatin1String(kSharedStrings)))
            shared = xlsx::resolveTarget(workbook, r.target);
    }
    if (sheet.isEmpty()) {
        reason = QStringLiteral("文件中缺少第一个工作表");
        return false;
    }
    // Shared strings have to be parsed before the sheet, whose text cells refer to them by index.
    // A workbook without that part is accepted and goes on with an empty table.
    xlsx::SharedStrings strings;
    if (!shared.isEmpty()) {
        if (!readPart(zip, shared, bytes, reason)) return false;
        if (!xlsx::parseSharedStrings(bytes, strings, err)) {
            reason = err;
            return false;
        }
    }
    if (!readPart(zip, sheet, bytes, reason)) return false;
    if (!xlsx::parseSheet(bytes, strings, columns, data_, err)) {
        reason = err;
        return false;
    }
    return true;
}

bool XlsReader::load(const QString &path, int columns, QString &reason)
{
    const void *h = nullptr;
    const QByteArray local = QFile::encodeName(path);
    const int rc = freexl_open(local.constData(), &h);
    // freexl wants a close even after a failed open.
    struct Closer {
        const void *&h;
        ~Closer()
        {
            if (h) freexl_close(h);
        }
    } closer{h};
    const QString bad = QStringLiteral("文件已损坏、已加密或不是有效的.xls文件");
    if (rc != FREEXL_OK) {
        reason = bad;
        return false;
    }
    unsigned int password = 0;
    // A query that fails is not treated as encryption; loading goes on and the sheet selection
    // below decides.
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED) {
        reason = QStringLiteral("文件已加密");
        return false;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    // freexl_open can succeed on a workbook it then cannot use; selecting the sheet tells.
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) {
        reason = bad;
        return false;
    }
    data_ = SheetData();
    data_.columns = columns;
    const unsigned int rowLimit = std::min<unsigned int>(rows, SheetMaxRows);
    // The narrower side wins: asking for 5 columns of a 3-column sheet reads 3 and leaves the last
    // two cells Empty, while a 300-column sheet is read up to the fifth.
    const unsigned short colLimit = static_cast<unsigned short>(std::min<int>(cols, columns));
    for (unsigned int r = 0; r < rowLimit; ++r) {
        QList<SheetCell> cells(columns);
        bool any = false;
        for (unsigned short c = 0; c < colLimit; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                reason = bad;
                return false;
            }
            SheetCell &cell = cells[c];
            switch (v.type) {
            case FREEXL_CELL_INT:
                // Integers go through double so that both number types share one text rule: 1001
                // and 1001.0 both become "1001". A 32-bit integer fits a double exactly.
                cell = {SheetCell::Kind::Number, sheetNumberText(double(v.value.int_value))};
                break;
            case FREEXL_CELL_DOUBLE:
                cell = {SheetCell::Kind::Number, sheetNumberText(v.value.double_value)};
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // The text belongs to the workbook handle, so it is copied into a QString before
                // the handle closes.
                cell = {SheetCell::Kind::Text, QString::fromUtf8(v.value.text_value)};
                break;
            // Null cells keep the default Empty kind and do not make the row count as filled.
            default:
                break;
            }
            if (cell.kind != SheetCell::Kind::Empty) any = true;
        }
        // freexl counts rows from 0 and SheetData from 1, so r = 0 is stored under key 1. Rows
        // without a filled cell are left out of the map.
        if (any) data_.rows.insert(int(r) + 1, cells);
    }
    data_.rowCount = int(rowLimit);
    return true;
}
