#pragma once
// The report source: the in-process stand-in of the report server's plug-in. It answers one call with
// one page of the report and the totals of everything the condition selects.
//
// In:  "databaseid" (carried; the source always answers for its accessor's own connection),
//      "currentPage" (from 1), "condition" (see sign_report_condition.h).
// Out: "allpages" = max(1, pages of the filtered rows), "allrecords", "signed" (IsSign = 1),
//      "winners" (IsWinning = 1), and "ReportBody": the page as a dataset packet (Dataset::saveToBytes)
//      with the 14 text columns of the report, named as its headers. A page past the end gives no rows
//      and the true "allpages".
//
// A condition parse() refuses, or a page below 1, fails the call before anything runs. Two statements
// run, both with every value bound: the totals, then the page (Dialect::limitOffset).

#include "report/sign_report_rows.h"
#include "util/paging.h"

#include <functional>

class DBAccessor;
class Parcel;

// A report call as the screen makes it; the program plugs in a SignReportSource, tests a fake.
using SignReportCall = std::function<bool(const Parcel &in, Parcel &out)>;

class SignReportSource {
public:
    static constexpr int PerPage = util::RowsPerPage;

    explicit SignReportSource(DBAccessor &dba) : dba_(dba) {}

    // False when the condition or page is refused, or a read fails; out is then not to be used.
    bool call(const Parcel &in, Parcel &out);

    // The rows of a report page packet, as the screen shows them; false when the packet does not load or
    // lacks a column.
    static bool rowsOf(const QByteArray &body, QList<signreport::Row> &rows);

private:
    DBAccessor &dba_;
};
