#pragma once
// Table records: one object holds one row of a table and knows which of its columns carry a value.
//
// Every record class only declares its columns (an X-macro list of type, name, field type, width);
// the members and the column table are generated from that list, and one engine (record.cpp) runs
// every operation from the column table. Per column `Name` a record has:
//   ff_Name          the value (QString, int, QDateTime or bool)
//   flag_Name        the column carries a value (false after creation)
//   f_Name()         reads the value; f_Name(v) stores it and sets the flag
//   Name_Updated()   reads the flag; Name_Updated(b) writes it and leaves the value alone
// Only flagged columns are written to a dataset row or to the database, so an insert gives an
// unflagged column its default and an update leaves it unchanged.
//
// A date-time of "0" is an invalid QDateTime; it is written as null (and so never sent).
//
// Conditions are a Cond: SQL with `?` plus bound values. Update and delete of every row go only
// through Cond::all(); an empty Cond is refused before anything is sent (inside a batch it throws
// DbError, like every other write the accessor refuses while collecting).

#include "data/cond.h"
#include "data/dataset.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <span>
#include <type_traits>

class DBAccessor;

class TRecord;

// One column of a record class: how the engine reads and writes its value and flag.
struct ColumnDef {
    const char *name;
    FieldType type;
    int width;  // text width (UTF-16 units or CP936 bytes); 0 for other types
    QVariant (*get)(const TRecord &);
    void (*set)(TRecord &, const QVariant &);  // an invalid variant stores the empty value
    bool (*flag)(const TRecord &);
    void (*setFlag)(TRecord &, bool);
};

struct TableDef {
    const char *table;
    std::span<const ColumnDef> columns;
    std::unique_ptr<TRecord> (*create)();

    // Column of that name (case ignored), nullptr when there is none.
    const ColumnDef *find(const QString &name) const;
};

class TRecord {
public:
    virtual ~TRecord() = default;

    // Text of the last failure the records themselves found (missing dataset column, empty condition,
    // unusable ORDER BY). Accessor failures stay in the accessor's GetLastError.
    static QString LastError();

protected:
    TRecord() = default;
    TRecord(const TRecord &) = default;
    TRecord &operator=(const TRecord &) = default;
};

namespace records {

void setLastError(const QString &text);

// --- the engine: every operation, driven by a table definition ---
std::unique_ptr<Dataset> createCds(const TableDef &def);
// Reads the current row of ds into rec; false (with LastError) when a column is missing.
bool readRow(const TableDef &def, const Dataset &ds, TRecord &rec);
std::unique_ptr<TRecord> readFromCds(const TableDef &def, const Dataset &ds);
// Assigns the flagged columns to the current row of ds (which must be in Insert or Edit state).
bool fillRow(const TableDef &def, const TRecord &rec, Dataset &ds);
// Appends one row built from rec to ds.
bool appendRow(const TableDef &def, const TRecord &rec, Dataset &ds);
bool saveToCds(const TableDef &def, const TRecord &rec, Dataset &ds);
std::unique_ptr<TRecord> readFromDB(const TableDef &def, DBAccessor &dba, const Cond &cond);
bool insertToDB(const TableDef &def, const TRecord &rec, DBAccessor &dba);
bool updateToDB(const TableDef &def, const TRecord &rec, DBAccessor &dba, const Cond &cond);
bool deleteFromDB(const TableDef &def, DBAccessor &dba, const Cond &cond);
bool propIsNull(const TableDef &def, const TRecord &rec, const QString &name);
bool setPropNull(const TableDef &def, TRecord &rec, const QString &name);
void cloneTo(const TableDef &def, const TRecord &from, TRecord &to);
bool anyFlag(const TableDef &def, const TRecord &rec);

// Statements the records send. A Cond::all() or empty Cond gives no WHERE.
QString selectSql(const TableDef &def, const Cond &cond);
QString deleteSql(const TableDef &def, const Cond &cond);
// Refuses an empty condition before anything is sent: false and LastError, or DbError while the
// accessor collects writes.
bool refuseEmpty(DBAccessor &dba, const Cond &cond, const char *table);

template<class R>
std::unique_ptr<TRecord> createRecord()
{
    return std::make_unique<R>();
}

template<class R>
std::unique_ptr<R> downcast(std::unique_ptr<TRecord> p)
{
    return std::unique_ptr<R>(static_cast<R *>(p.release()));
}

template<class R, auto Value, auto Flag>
constexpr ColumnDef makeColumn(const char *name, FieldType type, int width)
{
    return ColumnDef{
        name,
        type,
        width,
        [](const TRecord &r) -> QVariant { return QVariant::fromValue(static_cast<const R &>(r).*Value); },
        [](TRecord &r, const QVariant &v) {
            using V = std::remove_cvref_t<decltype(static_cast<R &>(r).*Value)>;
            static_cast<R &>(r).*Value = v.isValid() ? v.value<V>() : V{};
        },
        [](const TRecord &r) { return static_cast<const R &>(r).*Flag; },
        [](TRecord &r, bool f) { static_cast<R &>(r).*Flag = f; },
    };
}

}  // namespace records

// The operations every record class has, forwarded to the engine with the class's column table.
template<class R>
class TRecordOf : public TRecord {
public:
    static std::unique_ptr<Dataset> CreateCds() { return records::createCds(R::tableDef()); }
    static std::unique_ptr<R> ReadFromCds(const Dataset &aCds)
    {
        return records::downcast<R>(records::readFromCds(R::tableDef(), aCds));
    }
    static std::unique_ptr<R> ReadFromDB(DBAccessor &dba, const Cond &condition = {})
    {
        return records::downcast<R>(records::readFromDB(R::tableDef(), dba, condition));
    }
    bool SaveToCds(Dataset &cds) const { return records::saveToCds(R::tableDef(), *this, cds); }
    bool InsertToDB(DBAccessor &dba) const { return records::insertToDB(R::tableDef(), *this, dba); }
    bool UpdateToDB(DBAccessor &dba, const Cond &condition) const
    {
        return records::updateToDB(R::tableDef(), *this, dba, condition);
    }
    // The record's own values play no part.
    bool DeleteFromDB(DBAccessor &dba, const Cond &condition) const
    {
        return records::deleteFromDB(R::tableDef(), dba, condition);
    }
    bool PropIsNull(const QString &propName) const { return records::propIsNull(R::tableDef(), *this, propName); }
    bool SetPropNull(const QString &propName) { return records::setPropNull(R::tableDef(), *this, propName); }
    // Writes every column into newObj through its f_ setters, so every flag of newObj is set.
    bool CloneTo(R &newObj) const
    {
        records::cloneTo(R::tableDef(), *this, newObj);
        return true;
    }
    static const char *TableName() { return R::tableDef().table; }
};

// --- member generation from a column list: COLUMNS(X) calls X(Type, Name, FieldTypeName, Width) ---
#define TALLYO_RECORD_FIELD(Type, Name, Kind, Width) Type ff_##Name{};
#define TALLYO_RECORD_FLAG(Type, Name, Kind, Width) bool flag_##Name = false;
#define TALLYO_RECORD_PROPS(Type, Name, Kind, Width) \
    const Type &f_##Name() const                     \
    {                                                \
        return ff_##Name;                            \
    }                                                \
    void f_##Name(const Type &v)                     \
    {                                                \
        ff_##Name = v;                               \
        flag_##Name = true;                          \
    }                                                \
    bool Name##_Updated() const                      \
    {                                                \
        return flag_##Name;                          \
    }                                                \
    void Name##_Updated(bool b)                      \
    {                                                \
        flag_##Name = b;                             \
    }

// Body of a record class: value fields in column order, then the flags, then the accessors.
#define TALLYO_RECORD_BODY(COLUMNS) \
public:                             \
    COLUMNS(TALLYO_RECORD_FIELD)    \
    COLUMNS(TALLYO_RECORD_FLAG)     \
    COLUMNS(TALLYO_RECORD_PROPS)    \
    static const TableDef &tableDef();

#define TALLYO_RECORD_COLDEF(Type, Name, Kind, Width) \
    ::records::makeColumn<Self, &Self::ff_##Name, &Self::flag_##Name>(#Name, FieldType::Kind, Width),

// Defines Class::tableDef() in one source file.
#define TALLYO_DEFINE_TABLE(Class, Table, COLUMNS)                                                           \
    const TableDef &Class::tableDef()                                                                        \
    {                                                                                                        \
        using Self = Class;                                                                                  \
        static const ColumnDef cols[] = {COLUMNS(TALLYO_RECORD_COLDEF)};                                     \
        static const TableDef def{Table, std::span<const ColumnDef>(cols), &::records::createRecord<Class>}; \
        return def;                                                                                          \
    }
