#pragma once
// The rows of the sign-in statistics report, shared by the report source, the screen and the export:
// one row per participant of every meeting, 14 texts in the column order of the export headers.

#include "report/sign_report_condition.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Dataset;

namespace signreport {

inline constexpr int ColumnCount = 14;

// The 14 column headers, in order ("活动主题" ... "座位号"). The 14th column carries GroupNO.
const QStringList &headers();

// Widths of the columns in characters, in order.
int columnChars(int column);

// One row: ColumnCount texts.
using Row = QStringList;

// The joins a report row reads from (" FROM Participants ..."). A person whose category row is missing is
// still listed.
QString rowJoins();
// The joins of rowJoins() after Participants (" JOIN Employee ..."), for a query that reaches Participants
// another way.
QString participantJoins();

// rowJoins(), " WHERE 1=1" and the filter's terms (values appended to binds): every report row.
QString fromWhere(const SignReportFilter &filter, QVariantList &binds);

// The same rows without the category join, which can neither add nor drop a row (a LEFT JOIN on the
// category's key): for counting and for picking a page's keys.
QString filteredFrom(const SignReportFilter &filter, QVariantList &binds);

// The select list of a report row (read back by rowOf) and the report's order: newest meeting first,
// then by person number.
QString rowColumns();
QString rowOrder();

// The current row of a dataset read with rowColumns() as report texts: the sign and winning states as
// "已签到"/"未签到" and "已中奖"/"未中奖", SignTime as "yyyy-MM-dd HH:mm:ss", NULL as empty.
Row rowOf(const Dataset &ds);

}  // namespace signreport
