#pragma once
// A small reader of .xlsx files for tests: the first sheet's cells (their text from shared strings,
// inline strings or values, their type attribute and whether they hold a formula), merged ranges, column
// widths, row heights, and the font of a cell's style (bold, size, RGB colour) read through styles.xml.
// It unpacks with minizip and parses with QXmlStreamReader; it trusts the file less than a spreadsheet
// program would only in that every failure is reported.

#include <minizip/unzip.h>

#include <QFile>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

namespace xlsxtest {

struct Font {
    bool bold = false;
    double size = 0;
    QString rgb;  // "FFFF0000"-style as stored (alpha first), empty when none
};

struct Cell {
    QString ref;   // "A1"
    QString type;  // the t attribute: "s", "inlineStr", "str", "" (number)
    QString text;  // the string, or the value as written
    bool formula = false;
    int style = 0;  // index into cellXfs
};

struct Workbook {
    QHash<QString, Cell> cells;     // by reference
    QStringList merges;             // "A1:M1"
    QHash<int, double> colWidths;   // column index from 1 -> width
    QHash<int, double> rowHeights;  // row number from 1 -> height
    QList<Font> fonts;
    QList<int> xfFonts;               // cellXfs: font index per style
    QList<QString> xfNumFmt;          // cellXfs: numFmtId per style
    QHash<QString, QString> numFmts;  // numFmtId -> formatCode of the file's own formats
    int maxRow = 0;

    QString text(const QString &ref) const { return cells.value(ref).text; }
    // The number format code of a cell's style ("@" for text; built-in id 49 is text as well).
    QString numFormatOf(const QString &ref) const
    {
        const QString id = xfNumFmt.value(cells.value(ref).style);
        if (id == QLatin1String("49")) return QStringLiteral("@");
        return numFmts.value(id, id);
    }
    std::optional<Font> fontOf(const QString &ref) const
    {
        if (!cells.contains(ref)) return std::nullopt;
        const int xf = cells.value(ref).style;
        if (xf < 0 || xf >= xfFonts.size() || xfFonts[xf] >= fonts.size()) return std::nullopt;
        return fonts[xfFonts[xf]];
    }
};

inline QString columnName(int col)  // 1-based
{
    QString s;
    while (col > 0) {
        const int r = (col - 1) % 26;
        s.prepend(QChar('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

// An open package, closed when it goes.
struct Package {
    unzFile zip = nullptr;
    explicit Package(const QString &path) : zip(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Package()
    {
        if (zip) unzClose(zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;
};

inline std::optional<QByteArray> entry(Package &package, const QString &name)
{
    if (unzLocateFile(package.zip, name.toUtf8().constData(), 1) != UNZ_OK) return std::nullopt;
    if (unzOpenCurrentFile(package.zip) != UNZ_OK) return std::nullopt;
    QByteArray bytes;
    char buf[16384];
    int n = 0;
    while ((n = unzReadCurrentFile(package.zip, buf, sizeof buf)) > 0) bytes.append(buf, n);
    // Closing checks the entry's CRC once it has been read to its end.
    const int closed = unzCloseCurrentFile(package.zip);
    if (n < 0 || closed != UNZ_OK) return std::nullopt;
    return bytes;
}

// A string's text with its "_xHHHH_" escapes decoded, as spreadsheet programs read it ("_x005F_" is "_").
inline QString unescaped(const QString &t)
{
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        bool ok = false;
        const ushort code = t.size() - i >= 7 && t.at(i) == QLatin1Char('_') && t.at(i + 1) == QLatin1Char('x') &&
                                    t.at(i + 6) == QLatin1Char('_')
                                ? t.mid(i + 2, 4).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            out += QChar(code);
            i += 6;
        } else {
            out += t.at(i);
        }
    }
    return out;
}

// The text of an <si> or <is> element: every <t> inside it, joined (rich runs included), unescaped.
inline QString stringItem(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString s;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("t")) s += x.readElementText();
        if (x.isEndElement() && x.name() == end) break;
    }
    return unescaped(s);
}

// Reads path; nullopt (with why) when it is not a readable workbook.
inline std::optional<Workbook> read(const QString &path, QString *why = nullptr)
{
    auto fail = [why](const QString &w) {
        if (why) *why = w;
        return std::optional<Workbook>();
    };
    Package zip(path);
    if (!zip.zip) return fail(QStringLiteral("not a zip"));
    Workbook wb;

    QStringList shared;
    if (const auto bytes = entry(zip, QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader x(*bytes);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) shared << stringItem(x);
        }
        if (x.hasError()) return fail(QStringLiteral("sharedStrings: ") + x.errorString());
    }

    const auto styles = entry(zip, QStringLiteral("xl/styles.xml"));
    if (!styles) return fail(QStringLiteral("no styles"));
    {
        QXmlStreamReader x(*styles);
        bool inFonts = false, inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            const auto n = x.name();
            if (x.isStartElement()) {
                if (n == QLatin1String("fonts"))
                    inFonts = true;
                else if (n == QLatin1String("cellXfs"))
                    inXfs = true;
                else if (inFonts && n == QLatin1String("font"))
                    wb.fonts << Font{};
                else if (inFonts && n == QLatin1String("b") && !wb.fonts.isEmpty())
                    wb.fonts.last().bold = true;
                else if (inFonts && n == QLatin1String("sz") && !wb.fonts.isEmpty())
                    wb.fonts.last().size = x.attributes().value(QLatin1String("val")).toDouble();
                else if (inFonts && n == QLatin1String("color") && !wb.fonts.isEmpty())
                    wb.fonts.last().rgb = x.attributes().value(QLatin1String("rgb")).toString();
                else if (n == QLatin1String("numFmt"))
                    wb.numFmts.insert(x.attributes().value(QLatin1String("numFmtId")).toString(),
                                      x.attributes().value(QLatin1String("formatCode")).toString());
                else if (inXfs && n == QLatin1String("xf")) {
                    wb.xfFonts << x.attributes().value(QLatin1String("fontId")).toInt();
                    wb.xfNumFmt << x.attributes().value(QLatin1String("numFmtId")).toString();
                }
            } else if (x.isEndElement()) {
                if (n == QLatin1String("fonts")) inFonts = false;
                if (n == QLatin1String("cellXfs")) inXfs = false;
            }
        }
        if (x.hasError()) return fail(QStringLiteral("styles: ") + x.errorString());
    }

    const auto sheet = entry(zip, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (!sheet) return fail(QStringLiteral("no sheet1"));
    QXmlStreamReader x(*sheet);
    Cell *cur = nullptr;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == QLatin1String("c")) cur = nullptr;
        if (!x.isStartElement()) continue;
        const auto n = x.name();
        const auto a = x.attributes();
        if (n == QLatin1String("col")) {
            const int lo = a.value(QLatin1String("min")).toInt(), hi = a.value(QLatin1String("max")).toInt();
            for (int c = lo; c <= hi; ++c) wb.colWidths[c] = a.value(QLatin1String("width")).toDouble();
        } else if (n == QLatin1String("row")) {
            const int r = a.value(QLatin1String("r")).toInt();
            wb.maxRow = std::max(wb.maxRow, r);
            if (a.hasAttribute(QLatin1String("ht"))) wb.rowHeights[r] = a.value(QLatin1String("ht")).toDouble();
        } else if (n == QLatin1String("mergeCell")) {
            wb.merges << a.value(QLatin1String("ref")).toString();
        } else if (n == QLatin1String("c")) {
            Cell c;
            c.ref = a.value(QLatin1String("r")).toString();
            c.type = a.value(QLatin1String("t")).toString();
            c.style = a.value(QLatin1String("s")).toInt();
            cur = &wb.cells.insert(c.ref, c).value();
        } else if (cur && n == QLatin1String("f")) {
            cur->formula = true;
        } else if (cur && n == QLatin1String("v")) {
            const QString v = x.readElementText();
            if (cur->type == QLatin1String("s")) {
                const int i = v.toInt();
                if (i < 0 || i >= shared.size()) return fail(QStringLiteral("bad shared string index"));
                cur->text = shared[i];
            } else {
                cur->text = v;
            }
        } else if (cur && n == QLatin1String("is")) {
            cur->text = stringItem(x);
        }
    }
    if (x.hasError()) return fail(QStringLiteral("sheet: ") + x.errorString());
    return wb;
}

}  // namespace xlsxtest
