#pragma once
// Record lists: many records of one table, read in a given order and carried through an in-memory
// dataset, a file, a stream or a parcel.
//
// A list holds std::shared_ptr records. Destroying the list, Delete, Clear and Put drop only the
// list's reference: a record nobody else holds is freed, one a caller kept stays valid.
// Get/Items with an index outside 0..Count()-1 give nullptr; Put and Delete then do nothing.

#include "records/record.h"

#include "data/dataset.h"

#include <QString>

#include <memory>
#include <vector>

class DBAccessor;
class Parcel;
class QBuffer;

class TRecordListBase {
public:
    virtual ~TRecordListBase() = default;

    int Count() const { return static_cast<int>(fList.size()); }
    // Empties the list; records still held elsewhere stay alive.
    void Clear() { fList.clear(); }
    // Removes the record at index and moves the later ones one place down.
    void Delete(int index);

    // One row per record, in list order, flagged columns only. On a failing row aCds is untouched.
    bool SaveToCds(Dataset &aCds) const;
    bool InsertToDB(DBAccessor &dba) const;
    // Updates the table from the rows, matching rows by keyFieldList ("," or ";" separated);
    // condition (may be empty) further narrows the rows.
    bool UpdateToDB(DBAccessor &dba, const QString &keyFieldList, const Cond &condition) const;
    // Deletes only rows a real condition selects: an empty Cond and Cond::all() are refused.
    bool DeleteFromDB(DBAccessor &dba, const Cond &condition) const;

    bool SaveToFile(const QString &fileName, PacketFormat dataFormat = PacketFormat::Binary) const;
    bool LoadFromFile(const QString &fileName);
    // Empties aStream and writes the packet into it.
    bool SaveToStream(QBuffer &aStream, PacketFormat dataFormat = PacketFormat::Binary) const;
    // Reads the packet from the start of aStream.
    bool LoadFromStream(QBuffer &aStream);
    // Dataset goods with direction 1.
    bool SaveToParcel(Parcel &aParcel, const QString &goodsName) const;
    bool LoadFromParcel(const Parcel &aParcel, const QString &goodsName);

    const TableDef &tableDef() const { return *def_; }

protected:
    explicit TRecordListBase(const TableDef &def) : def_(&def) {}
    TRecordListBase(const TRecordListBase &) = default;
    TRecordListBase &operator=(const TRecordListBase &) = default;

    bool build(Dataset &ds) const;
    // Appends one record per row of ds from its first row; false (nothing appended) when a row
    // cannot be read.
    bool appendRows(const Dataset &ds);
    bool readFromDB(DBAccessor &dba, const Cond &condition, const QString &orderBy);
    bool loadFrom(const Dataset &ds, bool loaded);
    void cloneInto(TRecordListBase &newList) const;

    const TableDef *def_;
    std::vector<std::shared_ptr<TRecord>> fList;
};

namespace records {
// "SELECT <columns> FROM <table>[ WHERE <cond>][ ORDER BY <order>]" with the columns bare, in column
// order. orderBy is a comma-separated list of columns of the table, each optionally ASC or DESC;
// anything else gives false (and LastError).
bool listSelectSql(const TableDef &def, const Cond &cond, const QString &orderBy, QString &sql);
}  // namespace records

template<class R>
class TRecordList : public TRecordListBase {
public:
    TRecordList() : TRecordListBase(R::tableDef()) {}

    std::shared_ptr<R> Get(int index) const
    {
        if (index < 0 || index >= Count()) return nullptr;
        return std::static_pointer_cast<R>(fList[static_cast<size_t>(index)]);
    }
    std::shared_ptr<R> Items(int index) const { return Get(index); }
    // Stores item at index when it differs from the one there.
    void Put(int index, std::shared_ptr<R> item)
    {
        if (index < 0 || index >= Count() || !item) return;
        auto &slot = fList[static_cast<size_t>(index)];
        if (slot != item) slot = std::move(item);
    }
    void add(std::shared_ptr<R> obj)
    {
        if (obj) fList.push_back(std::move(obj));
    }

    // nullptr when the read fails or orderBy is unusable; an empty list when no row matched.
    static std::unique_ptr<TRecordList> ReadFromDB(DBAccessor &dba, const Cond &condition = {},
                                                   const QString &orderBy = {})
    {
        auto list = std::make_unique<TRecordList>();
        if (!list->readFromDB(dba, condition, orderBy)) return nullptr;
        return list;
    }
    // nullptr when a row of aCds lacks a column; an empty list for a closed or empty dataset.
    static std::unique_ptr<TRecordList> ReadFromCDS(const Dataset &aCds)
    {
        auto list = std::make_unique<TRecordList>();
        if (aCds.isOpen() && !list->appendRows(aCds)) return nullptr;
        return list;
    }
    // Appends a copy of every record (all flags set) to newList, which is not emptied first.
    bool CloneTo(TRecordList &newList) const
    {
        cloneInto(newList);
        return true;
    }
};
