/*
 * Runs the record operations from a TableDef, reaching values and flags through the function
 * pointers of its ColumnDefs, so the code needs no record class by name. For a write, fillRow puts
 * the flagged columns into a dataset row, and insert and update hand the accessor a fresh dataset
 * holding just that row. A read goes the other way: readRow takes the values from the current row
 * and derives the flags from its nulls. Missing columns, refused assignments and empty conditions
 * also leave a text in one string shared by all records.
 */
#include "records/record.h"

#include "data/dbaccessor.h"
#include "data/dberror.h"
#include "util/text.h"

namespace {
// Success does not clear this text, so it means something only right after a call has reported
// failure.
QString g_lastError;

// A column's value as the dataset should hold it; a "0" date-time is null.
QVariant valueForRow(const ColumnDef &c, const TRecord &rec)
{
    QVariant v = c.get(rec);
    if (c.type == FieldType::DateTime && !v.toDateTime().isValid()) return {};
    // An empty text is a value, never null.
    if ((c.type == FieldType::WideText || c.type == FieldType::AnsiText) && v.toString().isNull())
        return QStringLiteral("");
    return v;
}
}  // namespace

const ColumnDef *TableDef::find(const QString &name) const
{
    for (const ColumnDef &c : columns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QString TRecord::LastError()
{
    return g_lastError;
}

namespace records {

void setLastError(const QString &text)
{
    g_lastError = text;
}

std::unique_ptr<Dataset> createCds(const TableDef &def)
{
    auto ds = std::make_unique<Dataset>();
    for (const ColumnDef &c : def.columns) ds->addFieldDef(QString::fromLatin1(c.name), c.type, c.width);
    ds->createDataSet();
    return ds;
}

bool readRow(const TableDef &def, const Dataset &ds, TRecord &rec)
{
    // The names are checked in a pass of their own, so a missing column leaves rec untouched
    // instead of half filled.
    for (const ColumnDef &c : def.columns) {
        const QString name = QString::fromLatin1(c.name);
        if (!ds.hasField(name)) {
            setLastError(QStringLiteral("%1: the dataset has no column %2").arg(QLatin1String(def.table), name));
            return false;
        }
    }
    for (const ColumnDef &c : def.columns) {
        const QString name = QString::fromLatin1(c.name);
        QVariant v;
        switch (c.type) {
        case FieldType::WideText:
        case FieldType::AnsiText:
            v = trimmed(ds.asString(name));
            break;
        case FieldType::Int32:
            v = ds.asInteger(name);
            break;
        case FieldType::DateTime:
            v = ds.asDateTime(name);
            break;
        case FieldType::Bool:
            v = ds.asBoolean(name);
            break;
        case FieldType::Blob:
            v = ds.asBytes(name);
            break;
        }
        c.set(rec, v);
        // A null column still gets a value stored but stays unflagged, so writing the record back
        // skips it.
        c.setFlag(rec, !ds.isNull(name));
    }
    return true;
}

std::unique_ptr<TRecord> readFromCds(const TableDef &def, const Dataset &ds)
{
    // An open dataset without a current row gives nullptr here and leaves LastError as it was; a
    // missing column gives nullptr with a text.
    if (!ds.isOpen() || ds.isEmpty() || ds.recNo() < 0) return nullptr;
    std::unique_ptr<TRecord> rec = def.create();
    if (!readRow(def, ds, *rec)) return nullptr;
    return rec;
}

bool fillRow(const TableDef &def, const TRecord &rec, Dataset &ds)
{
    for (const ColumnDef &c : def.columns) {
        if (!c.flag(rec)) continue;
        const QString name = QString::fromLatin1(c.name);
        if (!ds.setFieldValue(name, valueForRow(c, rec))) {
            setLastError(QStringLiteral("%1: cannot assign column %2").arg(QLatin1String(def.table), name));
            return false;
        }
    }
    return true;
}

bool appendRow(const TableDef &def, const TRecord &rec, Dataset &ds)
{
    if (!ds.append()) return false;
    if (!fillRow(def, rec, ds)) {
        // Cancelling drops the row begun by append(), so a failed assignment leaves no partial row
        // behind.
        ds.cancel();
        return false;
    }
    return ds.post();
}

bool saveToCds(const TableDef &def, const TRecord &rec, Dataset &ds)
{
    if (!ds.isOpen() || !ds.edit()) return false;
    if (!fillRow(def, rec, ds)) {
        ds.cancel();
        return false;
    }
    return ds.post();
}

QString selectSql(const TableDef &def, const Cond &cond)
{
    return QStringLiteral("SELECT * FROM ") + QLatin1String(def.table) + cond.whereClause();
}

QString deleteSql(const TableDef &def, const Cond &cond)
{
    return QStringLiteral("DELETE FROM ") + QLatin1String(def.table) + cond.whereClause();
}

bool refuseEmpty(DBAccessor &dba, const Cond &cond, const char *table)
{
    // True means refused, so callers turn it into their own false. Cond::all() is not empty and
    // passes.
    if (!cond.isEmpty()) return false;
    const QString text =
        QStringLiteral("%1: a condition is required (Cond::all() for every row)").arg(QLatin1String(table));
    setLastError(text);
    if (dba.isCollecting()) throw DbError(QString::fromLatin1(DbErrc::EmptyCondition), text);
    return true;
}

std::unique_ptr<TRecord> readFromDB(const TableDef &def, DBAccessor &dba, const Cond &cond)
{
    Dataset ds;
    // An empty condition is allowed here and selects the whole table; only the first row returned
    // becomes the record. A failed query and an empty result both give nullptr.
    if (!dba.ReadDataset(selectSql(def, cond), cond.binds(), ds)) return nullptr;
    ds.first();
    return readFromCds(def, ds);
}

bool insertToDB(const TableDef &def, const TRecord &rec, DBAccessor &dba)
{
    std::unique_ptr<Dataset> ds = createCds(def);
    if (!appendRow(def, rec, *ds)) return false;
    return dba.AppendRecord(QString::fromLatin1(def.table), *ds);
}

bool anyFlag(const TableDef &def, const TRecord &rec)
{
    // A flagged date-time that is invalid does not count, because its row value is null. A
    // TMeeting with only an invalid EndTime flagged gives false, and updateToDB then succeeds
    // without sending anything.
    for (const ColumnDef &c : def.columns)
        if (c.flag(rec) && valueForRow(c, rec).isValid()) return true;
    return false;
}

bool updateToDB(const TableDef &def, const TRecord &rec, DBAccessor &dba, const Cond &cond)
{
    // This comes before the check for changes, so an empty condition is refused even when the
    // record has nothing to set.
    if (refuseEmpty(dba, cond, def.table)) return false;
    // Nothing to set: no column changes, so there is nothing to send.
    if (!anyFlag(def, rec)) return true;
    std::unique_ptr<Dataset> ds = createCds(def);
    if (!appendRow(def, rec, *ds)) return false;
    return dba.UpdateRecord(QString::fromLatin1(def.table), cond, *ds);
}

bool deleteFromDB(const TableDef &def, DBAccessor &dba, const Cond &cond)
{
    if (refuseEmpty(dba, cond, def.table)) return false;
    return dba.ExecuteSql(deleteSql(def, cond), cond.binds());
}

bool propIsNull(const TableDef &def, const TRecord &rec, const QString &name)
{
    // An unknown column name reads as null, whereas setPropNull reports it with false.
    const ColumnDef *c = def.find(name);
    return c ? !c->flag(rec) : true;
}

bool setPropNull(const TableDef &def, TRecord &rec, const QString &name)
{
    const ColumnDef *c = def.find(name);
    if (!c) return false;
    // The invalid variant stores the type's empty value, such as 0 for an int. With the flag
    // cleared, a later update leaves the database column unchanged rather than setting it to null.
    c->set(rec, QVariant());
    c->setFlag(rec, false);
    return true;
}

void cloneTo(const TableDef &def, const TRecord &from, TRecord &to)
{
    for (const ColumnDef &c : def.columns) {
        c.set(to, c.get(from));
        // Flags are set even where the source has none, so inserting the copy also writes columns
        // the source would have left to their defaults.
        c.setFlag(to, true);
    }
}

}  // namespace records
