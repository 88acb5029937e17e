#include "persons/person_query.h"

#include "data/dbaccessor.h"
#include "data/dialect.h"
#include "util/text.h"

#include <QDateTime>
#include <QSet>
#include <QTime>

#include <climits>

namespace {

// The list's statement, without its condition and order: Employee e LEFT JOIN Department d.
const QString kFrom = QStringLiteral(" FROM Employee e LEFT JOIN Department d ON d.DepId = e.DepId");
const QString kColumns = QStringLiteral(
    "SELECT e.EmpNo, d.DepName AS CategoryName, e.Name, e.Mobile, e.GroupNo, e.WeiXinId, e.IdNo, e.Job, e.Company, "
    "e.MailBox, e.Remark, e.CreateTime");
const QString kOrder = QStringLiteral(" ORDER BY e.EmpNo");

// The column expression each "contains" item searches.
QString searchedColumn(PersonSearchItem item)
{
    switch (item) {
    case PersonSearchItem::EmpNo:
        return QStringLiteral("e.EmpNo");
    case PersonSearchItem::Category:  // Department.DepName, in toCond's subquery over the categories
        return QStringLiteral("c.DepName");
    case PersonSearchItem::Name:
        return QStringLiteral("e.Name");
    case PersonSearchItem::Mobile:
        return QStringLiteral("e.Mobile");
    case PersonSearchItem::CreateTime:
        break;
    }
    return {};
}

std::optional<QDate> dayOf(const QString &text)
{
    for (const char *format : {"yyyy-M-d", "yyyy/M/d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// Matches no person; the condition is still sent, so every filter reads the same way.
Cond nobody()
{
    return Cond(QStringLiteral("1 = 0"));
}

Cond dayCond(const QDate &day)
{
    if (!day.isValid()) return nobody();
    // A range over the stored value, so the index on CreateTime serves it on both backends.
    return Cond(QStringLiteral("e.CreateTime >= ? AND e.CreateTime < ?"),
                {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
}

QString createTimeText(const Dataset &ds)
{
    const QString field = QStringLiteral("CreateTime");
    if (ds.isNull(field)) return {};
    const QDateTime t = ds.asDateTime(field);
    return t.isValid() ? DateFmt::dateTime(t) : ds.asString(field);
}

}  // namespace

std::optional<PersonFilter> PersonFilter::fromSearch(PersonSearchItem item, const QString &text)
{
    const QString t = trimmed(util::withoutControls(text));
    if (t.isEmpty()) return all();
    if (item != PersonSearchItem::CreateTime) return contains(item, t);
    const auto day = dayOf(t);
    if (!day) return std::nullopt;
    return onDay(*day);
}

Cond PersonFilter::toCond(const Dialect &dialect) const
{
    switch (kind) {
    case Kind::All:
        return Cond::all();
    case Kind::Category:
        return Cond(QStringLiteral("e.DepId = ?"), {text});
    case Kind::Contains: {
        // "加入时间" is searched by its day, never as text; a text that is no day finds no one.
        if (item == PersonSearchItem::CreateTime) {
            const auto day = dayOf(trimmed(text));
            return day ? dayCond(*day) : nobody();
        }
        const QVariantList pattern{Dialect::containsPattern(util::withoutControls(text))};
        // The category's name is matched among the categories: the persons are then found by their
        // DepId, without joining every person to read the name.
        if (item == PersonSearchItem::Category)
            return Cond(QStringLiteral("e.DepId IN (SELECT c.DepId FROM Department c WHERE %1)")
                            .arg(dialect.containsCond(searchedColumn(item))),
                        pattern);
        return Cond(dialect.containsCond(searchedColumn(item)), pattern);
    }
    case Kind::Day:
        return dayCond(day);
    case Kind::IdCard: {
        const QString number = trimmed(util::withoutControls(text));
        if (number.isEmpty()) return nobody();
        // The check character of an ID number is "X" or "x" as the card or the typist wrote it.
        QString upper = number, lower = number;
        if (number.back() == QLatin1Char('x') || number.back() == QLatin1Char('X')) {
            upper.back() = QLatin1Char('X');
            lower.back() = QLatin1Char('x');
        }
        return Cond(QStringLiteral("e.IdNo IN (?, ?) OR e.GroupNo = ?"), {upper, lower, number});
    }
    }
    return nobody();
}

bool PersonQuery::categories(QList<PersonCategory> &out)
{
    out.clear();
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), ds)) return false;
    for (ds.first(); !ds.eof(); ds.next())
        out.append({ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName"))});
    return true;
}

// The page is read key first: the page's EmpNo values are chosen in EmpNo order under the filter, with
// the statement's LIMIT and OFFSET, and only those rows are read whole. Counting and skipping earlier pages
// then read the indexes, not rows that hold QR images and photos. EmpNo is the key, so the rows are those
// FetchDataPage gives over the list's statement, in the same order.
//
// The keys and the count are read from Employee alone: toCond's conditions name only Employee's columns
// (a category's name through a subquery), and the LEFT JOIN on Department's key neither adds a row nor
// drops one, so the count is the statement's count.
PersonPage PersonQuery::page(const PersonFilter &filter, int pageNo, int perPage)
{
    PersonPage out;
    if (pageNo < 1 || perPage < 1) return out;
    const Dialect dialect = dba_.dialect();
    const Cond cond = filter.toCond(dialect);
    const QString where = QStringLiteral(" FROM Employee e") + cond.whereClause();
    const qint64 offset = qint64(pageNo - 1) * perPage;
    const QVariantList pageBinds = cond.binds() + QVariantList{perPage, offset};

    qint64 all = -1;
    QVariantList keys;
    if (filter.kind == PersonFilter::Kind::Contains) {
        // A "contains" search reads every entry of an index; the keys bring the count along, so it reads
        // them once.
        Dataset ds;
        if (!dba_.ReadDataset(QStringLiteral("SELECT e.EmpNo, count(*) OVER () AS AllRecords") + where + kOrder +
                                  dialect.limitOffset(),
                              pageBinds, ds))
            return out;
        for (ds.first(); !ds.eof(); ds.next()) keys << ds.asString(QStringLiteral("EmpNo"));
        ds.first();
        if (!keys.isEmpty())
            all = ds.fieldValue(QStringLiteral("AllRecords")).toLongLong();
        else if (offset == 0)
            all = 0;
    }
    if (all < 0) {
        Dataset count;
        if (!dba_.ReadDataset(QStringLiteral("SELECT count(*) AS AllRecords") + where, cond.binds(), count)) return out;
        all = count.fieldValue(QStringLiteral("AllRecords")).toLongLong();
        if (offset < all && filter.kind != PersonFilter::Kind::Contains) {
            Dataset ds;
            if (!dba_.ReadDataset(QStringLiteral("SELECT e.EmpNo") + where + kOrder + dialect.limitOffset(), pageBinds,
                                  ds))
                return out;
            for (ds.first(); !ds.eof(); ds.next()) keys << ds.asString(QStringLiteral("EmpNo"));
        }
    }

    Dataset ds;
    if (!keys.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
        const QString sql =
            kColumns + kFrom + QStringLiteral(" WHERE e.EmpNo IN (%1)").arg(marks.join(QLatin1Char(','))) + kOrder;
        if (!dba_.ReadDataset(sql, keys, ds)) return out;
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        PersonListRow r;
        r.empNo = ds.asString(QStringLiteral("EmpNo"));
        r.category = ds.asString(QStringLiteral("CategoryName"));
        r.name = ds.asString(QStringLiteral("Name"));
        r.mobile = ds.asString(QStringLiteral("Mobile"));
        r.groupNo = ds.asString(QStringLiteral("GroupNo"));
        r.weiXinId = ds.asString(QStringLiteral("WeiXinId"));
        r.idNo = ds.asString(QStringLiteral("IdNo"));
        r.job = ds.asString(QStringLiteral("Job"));
        r.company = ds.asString(QStringLiteral("Company"));
        r.mailBox = ds.asString(QStringLiteral("MailBox"));
        r.remark = ds.asString(QStringLiteral("Remark"));
        r.createTime = createTimeText(ds);
        out.rows.append(r);
    }
    out.ok = true;
    out.allRecords = static_cast<int>(qMin<qint64>(all, INT_MAX));
    out.allPages = util::pageCount(out.allRecords, perPage);
    return out;
}

bool PersonQuery::remove(const QStringList &empNos)
{
    QStringList keys;
    QSet<QString> seen;
    for (const QString &n : empNos) {
        const QString key = trimmed(n);
        if (key.isEmpty() || seen.contains(key)) continue;
        seen.insert(key);
        keys << key;
    }
    if (keys.isEmpty()) return true;
    return dba_.RunInTransaction([&] {
        for (const QString &key : keys) {
            if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM Participants WHERE EmpNo = ?"), {key})) return false;
            if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {key})) return false;
        }
        return true;
    });
}
