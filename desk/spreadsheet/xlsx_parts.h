#pragma once
// Parsers of the XML parts of an .xlsx package, on bytes already unpacked (QtCore only, so the fuzz
// build can compile them without the desk). Every parser refuses a document type declaration (entity
// tricks), text that is not UTF-8 (or UTF-16 with its byte-order mark), and XML that is not well formed;
// `error` then holds one line of reason.

#include "spreadsheet/sheet_data.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace xlsx {

// The shared strings of a workbook in one pool, so that a table of millions of tiny entries costs a few
// bytes an entry rather than a whole QString each.
class SharedStrings {
public:
    qsizetype size() const { return ends_.size(); }
    QString at(qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : ends_.at(i - 1);
        return pool_.mid(begin, ends_.at(i) - begin);
    }
    void append(const QString &s)
    {
        pool_ += s;
        ends_.append(pool_.size());
    }
    void clear()
    {
        pool_.clear();
        ends_.clear();
    }

private:
    QString pool_;
    QList<qsizetype> ends_;
};

struct Relationship {
    QString id;
    QString type;    // the type URI
    QString target;  // as written in the part
    bool external = false;
};

// `_rels/*.rels` parts.
bool parseRelationships(const QByteArray &xml, QList<Relationship> &out, QString &error);
// The relationship id of the workbook's first <sheet> (the first worksheet in the workbook's order).
bool parseFirstSheetId(const QByteArray &xml, QString &relId, QString &error);
// `xl/sharedStrings.xml`: each <si> as one text (rich-text runs joined, phonetic runs left out).
bool parseSharedStrings(const QByteArray &xml, SharedStrings &out, QString &error);
// A worksheet: the cells of columns 1..columns into `out` (its `columns` is set).
bool parseSheet(const QByteArray &xml, const SharedStrings &shared, int columns, SheetData &out, QString &error);

// The part a relationship of part `source` points to ("xl/workbook.xml" + "worksheets/sheet1.xml" →
// "xl/worksheets/sheet1.xml"; a target starting with "/" is taken from the package root).
QString resolveTarget(const QString &source, const QString &target);
// The relationships part of `part` ("xl/workbook.xml" → "xl/_rels/workbook.xml.rels").
QString relationshipsPart(const QString &part);
// Text with its "_xHHHH_" escapes decoded ("_x000D_" is CR; "_x005F_" is the underscore itself).
QString decodeEscapes(const QString &text);
// "B12" → column 2, row 12; false for anything else or beyond the sheet limits.
bool parseCellRef(QStringView ref, int &column, int &row);

}  // namespace xlsx
