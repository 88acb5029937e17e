/*
 * Implements the operations of a record list without knowing its record class: everything runs
 * from the list's table definition and the record engine. Outgoing data is first built into one
 * dataset, which then goes to the database, a file, a buffer or a parcel. Incoming data arrives as
 * a dataset and passes through appendRows, which turns each row into a record. The load methods
 * clear the list first, while reading from the database adds to what it already holds.
 */
#include "records/recordlist.h"

#include "data/dbaccessor.h"
#include "data/dberror.h"
#include "data/parcel.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringList>

namespace records {

// Caller text never reaches the ORDER BY clause: each item is matched to a column and rebuilt from
// the definition's own spelling. For TMeeting, "id desc, Title" becomes " ORDER BY ID DESC,Title".
// On failure sql is left empty.
bool listSelectSql(const TableDef &def, const Cond &cond, const QString &orderBy, QString &sql)
{
    QStringList cols;
    for (const ColumnDef &c : def.columns) cols << QString::fromLatin1(c.name);
    sql = QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
          QLatin1String(def.table) + cond.whereClause();
    if (orderBy.trimmed().isEmpty()) return true;

    QStringList items;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The split keeps empty parts, so a stray comma as in "Title," yields an item without words
    // and the whole clause is refused.
    for (const QString &part : orderBy.split(QLatin1Char(','))) {
        const QStringList words = part.trimmed().split(blanks, Qt::SkipEmptyParts);
        const ColumnDef *c = words.isEmpty() ? nullptr : def.find(words.at(0));
        QString item = c ? QString::fromLatin1(c->name) : QString();
        if (c && words.size() == 2) {
            const QString dir = words.at(1).toUpper();
            if (dir == QLatin1String("ASC") || dir == QLatin1String("DESC"))
                item += QLatin1Char(' ') + dir;
            else
                c = nullptr;
        }
        // An unknown column, a second word other than ASC or DESC, and a third word all end here.
        if (!c || words.size() > 2) {
            setLastError(QStringLiteral("%1: unusable ORDER BY \"%2\"").arg(QLatin1String(def.table), orderBy));
            sql.clear();
            return false;
        }
        items << item;
    }
    sql += QStringLiteral(" ORDER BY ") + items.join(QLatin1Char(','));
    return true;
}

}  // namespace records

void TRecordListBase::Delete(int index)
{
    // An index out of range is ignored.
    if (index < 0 || index >= Count()) return;
    fList.erase(fList.begin() + index);
}

bool TRecordListBase::build(Dataset &ds) const
{
    // Rows go into a separate dataset, so ds keeps its old content if any record cannot be
    // appended.
    std::unique_ptr<Dataset> built = records::createCds(*def_);
    for (const auto &rec : fList)
        if (!records::appendRow(*def_, *rec, *built)) return false;
    // Appending leaves the cursor at the last row; receivers get the dataset positioned at its
    // first.
    built->first();
    ds = std::move(*built);
    return true;
}

bool TRecordListBase::SaveToCds(Dataset &aCds) const
{
    return build(aCds);
}

bool TRecordListBase::appendRows(const Dataset &source)
{
    Dataset ds = source;  // walk a copy: the caller's cursor stays where it is
    std::vector<std::shared_ptr<TRecord>> read;
    for (ds.first(); !ds.eof(); ds.next()) {
        std::unique_ptr<TRecord> rec = def_->create();
        if (!records::readRow(*def_, ds, *rec)) return false;
        read.push_back(std::move(rec));
    }
    fList.insert(fList.end(), read.begin(), read.end());
    return true;
}

bool TRecordListBase::readFromDB(DBAccessor &dba, const Cond &condition, const QString &orderBy)
{
    QString sql;
    // An unusable sort order fails here, before any query is sent.
    if (!records::listSelectSql(*def_, condition, orderBy, sql)) return false;
    Dataset ds;
    if (!dba.ReadDataset(sql, condition.binds(), ds)) return false;
    return appendRows(ds);
}

bool TRecordListBase::InsertToDB(DBAccessor &dba) const
{
    Dataset ds;
    if (!build(ds)) return false;
    return dba.WriteDataset(ds, QString::fromLatin1(def_->table), Cond());
}

bool TRecordListBase::UpdateToDB(DBAccessor &dba, const QString &keyFieldList, const Cond &condition) const
{
    Dataset ds;
    if (!build(ds)) return false;
    return dba.UpdateDataset(ds, QString::fromLatin1(def_->table), keyFieldList, condition);
}

bool TRecordListBase::DeleteFromDB(DBAccessor &dba, const Cond &condition) const
{
    // Stricter than the single-record delete: Cond::all() is refused too, so a list cannot empty
    // its table. The records in the list play no part in choosing the rows.
    if (condition.isEmpty() || condition.isAll()) {
        const QString text =
            QStringLiteral("%1: a list deletes only the rows a condition selects").arg(QLatin1String(def_->table));
        records::setLastError(text);
        // While the accessor collects writes, the refusal is thrown, so a caller that ignores
        // return values cannot miss it.
        if (dba.isCollecting()) throw DbError(QString::fromLatin1(DbErrc::EmptyCondition), text);
        return false;
    }
    return dba.ExecuteSql(records::deleteSql(*def_, condition), condition.binds());
}

bool TRecordListBase::loadFrom(const Dataset &ds, bool loaded)
{
    // The list was cleared before loading, and appendRows adds nothing unless every row reads.
    return loaded && ds.isOpen() && appendRows(ds);
}

bool TRecordListBase::SaveToFile(const QString &fileName, PacketFormat dataFormat) const
{
    Dataset ds;
    return build(ds) && ds.saveToFile(fileName, dataFormat);
}

bool TRecordListBase::LoadFromFile(const QString &fileName)
{
    // Clearing comes before the load, so a failed load leaves the list empty rather than with its
    // former records.
    Clear();
    Dataset ds;
    const bool loaded = ds.loadFromFile(fileName);
    return loadFrom(ds, loaded);
}

bool TRecordListBase::SaveToStream(QBuffer &aStream, PacketFormat dataFormat) const
{
    // QBuffer ignores setData() while it is open, so it must be closed first or the old bytes
    // would remain.
    if (aStream.isOpen()) aStream.close();
    aStream.setData(QByteArray());
    if (!aStream.open(QIODevice::ReadWrite)) return false;
    Dataset ds;
    // The buffer stays open after saving, and its earlier content is gone even if building the
    // dataset fails.
    return build(ds) && ds.saveToDevice(&aStream, dataFormat);
}

bool TRecordListBase::LoadFromStream(QBuffer &aStream)
{
    Clear();
    if (!aStream.isOpen() && !aStream.open(QIODevice::ReadOnly)) return false;
    // A buffer that is already open may stand at its end, as after SaveToStream, so reading has to
    // restart at the beginning.
    if (!aStream.seek(0)) return false;
    Dataset ds;
    const bool loaded = ds.loadFromDevice(&aStream);
    return loadFrom(ds, loaded);
}

bool TRecordListBase::SaveToParcel(Parcel &aParcel, const QString &goodsName) const
{
    Dataset ds;
    return build(ds) && aParcel.PutCDSGoods(goodsName, ds, 1);
}

bool TRecordListBase::LoadFromParcel(const Parcel &aParcel, const QString &goodsName)
{
    Clear();
    Dataset ds;
    const bool loaded = aParcel.GetCDSGoods(goodsName, ds);
    return loadFrom(ds, loaded);
}

void TRecordListBase::cloneInto(TRecordListBase &newList) const
{
    // Copies are added behind the records newList already has, and they share no record objects
    // with this list. newList must be a different list, because growing fList during the loop
    // would invalidate its iterators.
    for (const auto &rec : fList) {
        std::unique_ptr<TRecord> copy = def_->create();
        records::cloneTo(*def_, *rec, *copy);
        newList.fList.push_back(std::move(copy));
    }
}
