// TEMPORARY: a minimal PersonQuery so that the person list builds and runs on its own branch. The real
// implementation (person_query.cpp) replaces this file; delete this file when that one is merged.

#include "persons/person_query.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "data/dialect.h"
#include "util/text.h"

#include <QDateTime>

namespace {

// Ends before any WHERE because page() appends the filter's clause and the ORDER BY. The aliases
// are the names page() reads the columns by.
const QString kListSql = QStringLiteral(
    "SELECT e.EmpNo AS EmpNo, d.DepName AS DepName, e.Name AS Name, e.Mobile AS Mobile, e.GroupNo AS GroupNo, "
    "e.WeiXinId AS WeiXinId, e.IdNo AS IdNo, e.Job AS Job, e.Company AS Company, e.MailBox AS MailBox, "
    "e.Remark AS Remark, e.CreateTime AS CreateTime "
    "FROM Employee e LEFT JOIN Department d ON d.DepId = e.DepId");

// The result goes into the SQL as text, not as a bound value, so it must stay one of these fixed
// expressions.
QString searchColumn(PersonSearchItem item)
{
    switch (item) {
    case PersonSearchItem::EmpNo:
        return QStringLiteral("e.EmpNo");
    case PersonSearchItem::Category:
        return QStringLiteral("d.DepName");
    case PersonSearchItem::Name:
        return QStringLiteral("e.Name");
    case PersonSearchItem::Mobile:
        return QStringLiteral("e.Mobile");
    case PersonSearchItem::CreateTime:
        return QStringLiteral("e.CreateTime");
    }
    return QStringLiteral("e.EmpNo");
}

// Puts a backslash before each LIKE wildcard and each backslash, so typed characters match
// literally: 5%_a becomes %5\%\_a%. It relies on the ESCAPE clause in toCond().
QString likePattern(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace

std::optional<PersonFilter> PersonFilter::fromSearch(PersonSearchItem item, const QString &text)
{
    const QString t = trimmed(text);
    if (t.isEmpty()) return all();
    if (item != PersonSearchItem::CreateTime) return contains(item, t);
    // The first format that yields a real day wins: 2024-3-5 fails the two-digit format and is
    // read by the second. A day such as 2024-02-30 fits none and ends as nullopt.
    for (const char *fmt : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(fmt));
        if (d.isValid()) return onDay(d);
    }
    return std::nullopt;
}

Cond PersonFilter::toCond(const Dialect &dialect) const
{
    switch (kind) {
    case Kind::All:
        return Cond::all();
    case Kind::Category:
        return Cond(QStringLiteral("e.DepId = ?"), {text});
    case Kind::Contains:
        // Only the column and the operator are formatted into the text; the pattern is bound.
        // PostgreSQL needs ILIKE because its LIKE is case-sensitive.
        return Cond(
            QStringLiteral("%1 %2 ? ESCAPE '\\'")
                .arg(searchColumn(item), dialect.isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE")),
            {likePattern(text)});
    case Kind::Day:
        // A half-open range: for 2024-03-05 it binds midnight of the 5th and of the 6th, so
        // 23:59:59 on the 5th counts and 00:00 on the 6th does not.
        return Cond(QStringLiteral("e.CreateTime >= ? AND e.CreateTime < ?"),
                    {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))});
    case Kind::IdCard:
        // An empty number must match nobody; compared as it is, it would list persons whose IdNo
        // or GroupNo is an empty string.
        if (text.isEmpty()) return Cond(QStringLiteral("1 = 0"));
        // One text is tried against two columns, hence two binds. The upper() calls let a number
        // ending in x find one stored with X.
        return Cond(QStringLiteral("upper(e.IdNo) = upper(?) OR e.GroupNo = ?"), {text, text});
    }
    return Cond::all();
}

bool PersonQuery::categories(QList<PersonCategory> &out)
{
    Dataset ds;
    // The read comes before the clear, so a failed read leaves the caller's list as it was.
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), {}, ds)) return false;
    out.clear();
    for (ds.first(); !ds.eof(); ds.next())
        out.append({ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName"))});
    return true;
}

PersonPage PersonQuery::page(const PersonFilter &filter, int pageNo, int perPage)
{
    PersonPage out;
    const Cond cond = filter.toCond(dba_.dialect());
    Dataset ds;
    int all = 0;
    // On failure the untouched result goes back, with ok false and no rows. The fixed order by
    // EmpNo keeps the pages consistent with each other.
    if (!FetchDataPage(dba_, kListSql + cond.whereClause() + QStringLiteral(" ORDER BY e.EmpNo"), cond.binds(), pageNo,
                       perPage, all, ds))
        return out;
    out.ok = true;
    out.allRecords = all;
    out.allPages = util::pageCount(all, perPage);
    for (ds.first(); !ds.eof(); ds.next()) {
        PersonListRow r;
        r.empNo = ds.asString(QStringLiteral("EmpNo"));
        r.category = ds.asString(QStringLiteral("DepName"));
        r.name = ds.asString(QStringLiteral("Name"));
        r.mobile = ds.asString(QStringLiteral("Mobile"));
        r.groupNo = ds.asString(QStringLiteral("GroupNo"));
        r.weiXinId = ds.asString(QStringLiteral("WeiXinId"));
        r.idNo = ds.asString(QStringLiteral("IdNo"));
        r.job = ds.asString(QStringLiteral("Job"));
        r.company = ds.asString(QStringLiteral("Company"));
        r.mailBox = ds.asString(QStringLiteral("MailBox"));
        r.remark = ds.asString(QStringLiteral("Remark"));
        // Tested first so that a missing time stays an empty text instead of being formatted.
        if (!ds.isNull(QStringLiteral("CreateTime")))
            r.createTime = DateFmt::dateTime(ds.asDateTime(QStringLiteral("CreateTime")));
        out.rows.append(r);
    }
    return out;
}

bool PersonQuery::remove(const QStringList &empNos)
{
    QStringList keys;
    for (const QString &n : empNos)
        if (!trimmed(n).isEmpty()) keys << trimmed(n);
    if (keys.isEmpty()) return true;
    // The first failing delete returns false from the lambda, and the remaining numbers are not
    // tried.
    return dba_.RunInTransaction([&] {
        for (const QString &k : keys) {
            // Participations go first, then the person they refer to. Affected rows are not
            // counted, so a number given twice or already gone does not count as a failure.
            if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM Participants WHERE EmpNo = ?"), {k})) return false;
            if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {k})) return false;
        }
        return true;
    });
}
