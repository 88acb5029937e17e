/*
 * Turns the unpacked XML parts of an .xlsx package into relationships, shared strings and sheet
 * cells, and works out the part names that link them. Each parser clears its outputs, checks the
 * raw bytes with acceptable(), pulls tokens through step() and lets finish() decide the result,
 * with `error` carrying the first refusal between them. Shared strings have to be parsed before
 * the sheet, because its cells name them by position. Elements are matched by local name, so a
 * namespace prefix makes no difference. When a parser returns false, its output may be partly
 * filled.
 */
#include "spreadsheet/xlsx_parts.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>

QList<SheetCell> SheetData::row(int r) const
{
    // A row that was not stored gives an empty list. The resize pads short rows with default
    // cells, so the caller gets exactly `columns` entries.
    QList<SheetCell> out = rows.value(r);
    out.resize(columns);
    return out;
}

QString sheetNumberText(double v)
{
    // Whole numbers print as plain digits, so 12.0 gives "12"; the 'g' format below may switch to
    // an exponent for large ones. The finite and size tests also keep the cast to qint64 in range.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

namespace xlsx {

namespace {

bool validUtf8(const QByteArray &bytes)
{
    return QByteArrayView(bytes).isValidUtf8();
}

bool utf16Bom(const QByteArray &b)
{
    return b.size() >= 2 &&
           ((uchar(b[0]) == 0xFF && uchar(b[1]) == 0xFE) || (uchar(b[0]) == 0xFE && uchar(b[1]) == 0xFF));
}

// Checks the bytes before parsing; false with the reason.
bool acceptable(const QByteArray &xml, QString &error)
{
    // UTF-16 bytes would fail the UTF-8 test, so a byte-order mark skips it and leaves the
    // decoding to the reader. Empty input passes here and fails later in the reader as an
    // incomplete document.
    if (!utf16Bom(xml) && !validUtf8(xml)) {
        error = QStringLiteral("文件中有无效的UTF-8文本");
        return false;
    }
    return true;
}

// One step of the reader with the refusals every parser shares: false at the end or on an error.
bool step(QXmlStreamReader &r, QString &error)
{
    // False does not tell a normal end from a failure: on malformed XML `error` stays empty and
    // only the reader knows the cause. Callers therefore go on to finish() after their loop.
    if (r.atEnd()) return false;
    const auto tok = r.readNext();
    if (tok == QXmlStreamReader::DTD) {
        error = QStringLiteral("文件中有不允许的文档类型声明（DOCTYPE）");
        return false;
    }
    if (tok == QXmlStreamReader::Invalid) return false;
    return true;
}

bool finish(const QXmlStreamReader &r, QString &error, const char *what)
{
    // A reason already set by step() or a parser wins over the reader's own error.
    if (!error.isEmpty()) return false;
    if (r.hasError()) {
        error = QStringLiteral("%1不是有效的XML（第%2行：%3）")
                    .arg(QString::fromUtf8(what))
                    .arg(r.lineNumber())
                    .arg(r.errorString());
        return false;
    }
    return true;
}

// The text of a <si> or <is> element the reader stands on: the <t> texts joined, those inside a phonetic
// run (<rPh>) left out. Returns with the reader on the element's end.
QString richText(QXmlStreamReader &r, QString &error)
{
    QString out;
    // Depth counts the open elements including the <si> or <is> already entered, so the loop ends
    // on exactly that element's end tag and the caller's own depth stays right.
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && step(r, error)) {
        if (r.isStartElement()) {
            // A <t> inside <rPh> falls through to the depth count, and its characters are passed
            // over because only readElementText() collects text.
            if (r.name() == QLatin1String("t") && phonetic == 0) {
                out += r.readElementText(QXmlStreamReader::IncludeChildElements);
                continue;  // readElementText ends on </t>
            }
            ++depth;
            if (r.name() == QLatin1String("rPh")) ++phonetic;
        } else if (r.isEndElement()) {
            --depth;
            if (r.name() == QLatin1String("rPh")) --phonetic;
        }
    }
    return decodeEscapes(out);
}

QString attr(const QXmlStreamReader &r, const char *name)
{
    // A missing attribute and an empty one both come back as an empty string.
    return r.attributes().value(QLatin1String(name)).toString();
}

}  // namespace

bool parseRelationships(const QByteArray &xml, QList<Relationship> &out, QString &error)
{
    out.clear();
    // Needed for correctness: finish() takes any non-empty `error` as a failure, so a reason left
    // from an earlier call would fail good XML.
    error.clear();
    if (!acceptable(xml, error)) return false;
    QXmlStreamReader r(xml);
    while (step(r, error)) {
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
            Relationship rel;
            rel.id = attr(r, "Id");
            rel.type = attr(r, "Type");
            rel.target = attr(r, "Target");
            rel.external = attr(r, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
            out.append(rel);
        }
    }
    return finish(r, error, "关系部件");
}

bool parseFirstSheetId(const QByteArray &xml, QString &relId, QString &error)
{
    relId.clear();
    error.clear();
    if (!acceptable(xml, error)) return false;
    QXmlStreamReader r(xml);
    while (step(r, error)) {
        if (r.isStartElement() && r.name() == QLatin1String("sheet")) {
            // The relationship id is the attribute "id" of the relationships namespace (r:id).
            for (const QXmlStreamAttribute &a : r.attributes()) {
                // The local name is compared, so the prefix need not be "r", and "sheetId" does
                // not match.
                if (a.name() == QLatin1String("id")) {
                    relId = a.value().toString();
                    break;
                }
            }
            // Only the first sheet matters. The rest of the part is not read, so finish() reports
            // only errors met up to here.
            break;
        }
    }
    if (!finish(r, error, "工作簿")) return false;
    if (relId.isEmpty()) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    return true;
}

bool parseSharedStrings(const QByteArray &xml, SharedStrings &out, QString &error)
{
    out.clear();
    error.clear();
    if (!acceptable(xml, error)) return false;
    QXmlStreamReader r(xml);
    while (step(r, error)) {
        // An entry without text is appended too, since cells refer to entries by position and a
        // skipped one would shift all that follow.
        if (r.isStartElement() && r.name() == QLatin1String("si")) out.append(richText(r, error));
    }
    return finish(r, error, "共享字符串表");
}

bool parseCellRef(QStringView ref, int &column, int &row)
{
    qsizetype i = 0;
    qint64 col = 0;
    // Letters are base-26 digits with A as 1, so "AB" is 1 * 26 + 2 = 28. The cap on letters keeps
    // the number small; a fifth letter is then refused by the digit loop.
    while (i < ref.size() && i < 4) {
        const QChar c = ref.at(i);
        const char16_t u = c.unicode();
        int d;
        if (u >= 'A' && u <= 'Z')
            d = u - 'A' + 1;
        else if (u >= 'a' && u <= 'z')
            d = u - 'a' + 1;
        else
            break;
        col = col * 26 + d;
        ++i;
    }
    if (i == 0 || col > SheetMaxColumns) return false;
    qint64 rw = 0;
    const qsizetype digits = i;
    while (i < ref.size() && i - digits < 8) {
        const char16_t u = ref.at(i).unicode();
        if (u < '0' || u > '9') return false;
        rw = rw * 10 + (u - '0');
        ++i;
    }
    // Refuses leftover characters, such as a ninth digit, and a reference without digits. The
    // outputs are written only after every check, so a failed call leaves them unchanged.
    if (i != ref.size() || i == digits || rw < 1 || rw > SheetMaxRows) return false;
    column = static_cast<int>(col);
    row = static_cast<int>(rw);
    return true;
}

namespace {

SheetCell makeCell(const QString &type, bool hasValue, const QString &value, bool hasInline, const QString &inlineText,
                   const SharedStrings &shared, QString &error)
{
    SheetCell c;
    if (type == QLatin1String("inlineStr")) {
        if (!hasInline && !hasValue) return c;
        c.kind = SheetCell::Kind::Text;
        // Inline text was already decoded by richText(). Decoding twice would damage escaped
        // underscores: "_x005F_x000D_" becomes the literal "_x000D_", and a second pass would turn
        // that into CR.
        c.text = hasInline ? inlineText : decodeEscapes(value);
        return c;
    }
    if (!hasValue) return c;
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qlonglong i = value.trimmed().toLongLong(&ok);
        // The index comes from the file, and SharedStrings::at() does no range check of its own,
        // so it must be tested first.
        if (!ok || i < 0 || i >= shared.size()) {
            error = QStringLiteral("单元格引用了不存在的共享字符串（%1）").arg(value.left(20));
            return c;
        }
        c.kind = SheetCell::Kind::Text;
        c.text = shared.at(i);
    } else if (type == QLatin1String("str")) {
        c.kind = SheetCell::Kind::Text;
        c.text = decodeEscapes(value);
    } else if (type == QLatin1String("b")) {
        c.kind = SheetCell::Kind::Boolean;
        c.text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (type == QLatin1String("e")) {
        c.kind = SheetCell::Kind::Error;
        c.text = value.trimmed();
    } else {
        // "n", no type, or a type this reader does not know: a number when it reads as one.
        bool ok = false;
        // Going through a double normalises the spelling: "1e3" becomes "1000". Text that is no
        // number is kept untrimmed.
        const double v = value.trimmed().toDouble(&ok);
        if (ok) {
            c.kind = SheetCell::Kind::Number;
            c.text = sheetNumberText(v);
        } else {
            c.kind = SheetCell::Kind::Text;
            c.text = value;
        }
    }
    return c;
}

}  // namespace

bool parseSheet(const QByteArray &xml, const SharedStrings &shared, int columns, SheetData &out, QString &error)
{
    out = SheetData();
    out.columns = columns;
    error.clear();
    if (!acceptable(xml, error)) return false;
    QXmlStreamReader r(xml);
    // Running 1-based positions. A row or cell without an "r" attribute takes the place after the
    // previous one; one with it sets the position, and counting goes on from there.
    int rowNo = 0;
    int colNo = 0;
    bool inData = false;
    while (step(r, error)) {
        // Only rows and cells inside <sheetData> count; elements of the same name elsewhere in the
        // part are ignored.
        if (r.isEndElement() && r.name() == QLatin1String("sheetData")) inData = false;
        if (!r.isStartElement()) continue;
        const auto name = r.name();
        if (name == QLatin1String("sheetData")) {
            inData = true;
        } else if (inData && name == QLatin1String("row")) {
            const QString n = attr(r, "r");
            if (n.isEmpty()) {
                ++rowNo;
            } else {
                bool ok = false;
                rowNo = n.toInt(&ok);
                if (!ok || rowNo < 1 || rowNo > SheetMaxRows) {
                    error = QStringLiteral("工作表中有无效的行号（%1）").arg(n.left(20));
                    return false;
                }
            }
            // Reached with a too large number only when rows are counted, as an explicit number
            // was checked above.
            if (rowNo > SheetMaxRows) {
                error = QStringLiteral("工作表的行数超过%1行").arg(SheetMaxRows);
                return false;
            }
            colNo = 0;
        } else if (inData && name == QLatin1String("c")) {
            if (rowNo == 0) rowNo = 1;  // a cell outside any <row> counts to the first row
            const QString ref = attr(r, "r");
            if (ref.isEmpty()) {
                ++colNo;
            } else {
                // Only the column of the reference is used; the enclosing row decides the row
                // number.
                int refRow = 0;
                if (!parseCellRef(ref, colNo, refRow)) {
                    error = QStringLiteral("工作表中有无效的单元格引用（%1）").arg(ref.left(20));
                    return false;
                }
            }
            if (colNo > SheetMaxColumns) {
                error = QStringLiteral("工作表的列数超过%1列").arg(SheetMaxColumns);
                return false;
            }
            const QString type = attr(r, "t");
            bool hasValue = false, hasInline = false;
            QString value, inlineText;
            int depth = 1;
            // Reads up to the matching </c>. The <v> and <is> branches consume their own end tags,
            // so only other children, such as a formula, change the depth.
            while (depth > 0 && step(r, error)) {
                if (r.isStartElement()) {
                    if (depth == 1 && r.name() == QLatin1String("v")) {
                        value = r.readElementText(QXmlStreamReader::IncludeChildElements);
                        hasValue = true;
                    } else if (depth == 1 && r.name() == QLatin1String("is")) {
                        inlineText = richText(r, error);
                        hasInline = true;
                    } else {
                        ++depth;
                    }
                } else if (r.isEndElement()) {
                    --depth;
                }
            }
            // A cell cut short by an error must not be built; finish() then words the reason.
            if (!error.isEmpty() || r.hasError()) break;
            const SheetCell cell = makeCell(type, hasValue, value, hasInline, inlineText, shared, error);
            if (!error.isEmpty()) return false;
            // Counted before the filter below, so a row whose cells are all empty or beyond
            // `columns` still extends rowCount.
            if (rowNo > out.rowCount) out.rowCount = rowNo;
            if (colNo <= columns && cell.kind != SheetCell::Kind::Empty) {
                // A row holds cells up to its last filled one, so a sheet of sparse rows stays small.
                auto it = out.rows.find(rowNo);
                if (it == out.rows.end()) it = out.rows.insert(rowNo, QList<SheetCell>());
                // Cells in columns B and E give sizes 2 and then 5, with default cells between.
                // The list never shrinks, so cells may come in any order, and a later filled cell
                // replaces an earlier one at the same place.
                if (it->size() < colNo) it->resize(colNo);
                (*it)[colNo - 1] = cell;
            }
        }
    }
    return finish(r, error, "工作表");
}

QString resolveTarget(const QString &source, const QString &target)
{
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
        path = (slash < 0 ? QString() : source.left(slash + 1)) + target;
    }
    // Resolve "." and ".." without touching the file system; ".." above the root is dropped.
    QStringList parts;
    // From "xl/worksheets/sheet1.xml", "../media/a.png" becomes "xl/worksheets/../media/a.png" and
    // then "xl/media/a.png". Doubled slashes vanish with the empty parts.
    for (const QString &p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(p);
    }
    return parts.join(QLatin1Char('/'));
}

QString relationshipsPart(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : part.left(slash + 1);
    // An empty `part` gives "_rels/.rels", the relationships of the package itself.
    return dir + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString decodeEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        // An escape is seven characters long; the length test comes first so that at(i + 6) stays
        // inside the text.
        if (i + 7 <= text.size() && text.at(i) == QLatin1Char('_') && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            int v = 0;
            bool ok = true;
            for (int k = 2; k < 6 && ok; ++k) {
                const int d = hex(text.at(i + k));
                ok = d >= 0;
                v = v * 16 + d;
            }
            if (ok) {
                // Each escape yields one UTF-16 unit, so a character beyond 0xFFFF takes two
                // escapes in a row.
                out += QChar(char16_t(v));
                i += 7;
                continue;
            }
        }
        // Advances by a single character, so an escape that starts inside a failed match is still
        // found: "_x_x000D_" gives "_x" and CR.
        out += text.at(i);
        ++i;
    }
    return out;
}

}  // namespace xlsx
