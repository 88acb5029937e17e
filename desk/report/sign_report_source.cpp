/*
 * Answers a report request from the database and decodes such an answer again. call() checks the
 * page and the condition, counts over all filtered rows, then reads one page and packs it as a
 * dataset; rowsOf() turns that packet back into rows. The two agree through signreport::headers(),
 * whose texts are the packet's field names. Nothing is put into out until both reads have
 * succeeded and the packet's rows are filled.
 */
#include "report/sign_report_source.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "data/parcel.h"

#include <algorithm>

bool SignReportSource::call(const Parcel &in, Parcel &out)
{
    const int page = in.GetIntegerGoods(QStringLiteral("currentPage"));
    if (page < 1) return false;
    const auto filter = SignReportCondition::parse(in.GetStringGoods(QStringLiteral("condition")));
    if (!filter) return false;

    QVariantList binds;
    const QString filtered = signreport::filteredFrom(*filter, binds);

    Dataset totals;
    // A NULL state falls to the ELSE branch and counts as 0, so each sum is the number of rows
    // whose state is 1.
    if (!dba_.ReadDataset(QStringLiteral("SELECT count(*) AS AllRecords,"
                                         " sum(CASE WHEN Participants.IsSign = 1 THEN 1 ELSE 0 END) AS Signed,"
                                         " sum(CASE WHEN Participants.IsWinning = 1 THEN 1 ELSE 0 END) AS Winners") +
                              filtered,
                          binds, totals))
        return false;
    totals.first();
    const int all = totals.asInteger(QStringLiteral("AllRecords"));
    const int signedIn = totals.asInteger(QStringLiteral("Signed"));
    const int winners = totals.asInteger(QStringLiteral("Winners"));

    // The page's keys are picked from the narrow filtered rows first, and only those 50 rows are read
    // whole: sorting every wide row to keep 50 of them costs more than the rest of the call.
    Dataset rows;
    QVariantList pageBinds = binds;
    // These two values come last because the limit follows the WHERE terms in the statement. Page
    // 3 skips (3 - 1) * 50 = 100 rows; the cast makes the product 64-bit, so a huge page number
    // cannot overflow int.
    pageBinds << PerPage << static_cast<qint64>(page - 1) * PerPage;
    // The order is given twice: inside it decides which keys fall on the page, outside it sorts
    // the joined rows, since a join promises no order. Joining back expects MeetingId and EmpNo
    // together to name one participant; a pair stored twice would multiply rows.
    const QString sql =
        QStringLiteral("SELECT ") + signreport::rowColumns() +
        QStringLiteral(" FROM (SELECT Participants.MeetingId AS PageMeeting, Participants.EmpNo AS PageEmpNo") +
        filtered + signreport::rowOrder() + dba_.dialect().limitOffset() +
        QStringLiteral(") AS Page"
                       " JOIN Participants ON Participants.MeetingId = Page.PageMeeting"
                       " AND Participants.EmpNo = Page.PageEmpNo") +
        signreport::participantJoins() + signreport::rowOrder();
    if (!dba_.ReadDataset(sql, pageBinds, rows)) return false;

    Dataset body;
    for (const QString &h : signreport::headers()) body.addFieldDef(h, FieldType::WideText);
    body.createDataSet();
    for (rows.first(); !rows.eof(); rows.next()) {
        const signreport::Row row = signreport::rowOf(rows);
        if (!body.appendRow(QList<QVariant>(row.cbegin(), row.cend()))) return false;
    }
    body.post();

    out.PutIntegerGoods(QStringLiteral("allpages"), std::max(1, util::pageCount(all, PerPage)));
    out.PutIntegerGoods(QStringLiteral("allrecords"), all);
    out.PutIntegerGoods(QStringLiteral("signed"), signedIn);
    out.PutIntegerGoods(QStringLiteral("winners"), winners);
    out.PutStreamGoods(QStringLiteral("ReportBody"), body.saveToBytes());
    return true;
}

bool SignReportSource::rowsOf(const QByteArray &bytes, QList<signreport::Row> &out)
{
    Dataset body;
    if (!body.loadFromBytes(bytes)) return false;
    const QStringList &headers = signreport::headers();
    QList<int> fields;
    for (const QString &h : headers) {
        // Fields are found by name, so the packet may hold them in another order or carry extra
        // ones.
        const int f = body.fieldIndex(h);
        if (f < 0) return false;
        fields << f;
    }
    QList<signreport::Row> rows;
    for (int r = 0; r < body.recordCount(); ++r) {
        signreport::Row row;
        for (int f : fields) row << body.value(r, f).toString();
        rows << row;
    }
    // The caller's list changes only here, so a refused packet leaves it as it was.
    out = std::move(rows);
    return true;
}
