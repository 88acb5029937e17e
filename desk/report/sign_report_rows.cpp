/*
 * Builds the SQL fragments of the sign-in report and turns a result row into display texts. Apart
 * from the select list, the fragments begin with the blank that separates them from the text
 * before, so callers can simply join them. A statement built with a filter must run with the same
 * binds list that was passed in here. The column order is kept in headers(), columnChars() and
 * rowOf(), which have to change together.
 */
#include "report/sign_report_rows.h"

#include "data/dataset.h"
#include "util/text.h"

namespace signreport {

const QStringList &headers()
{
    static const QStringList h = {
        QStringLiteral("活动主题"), QStringLiteral("编号"),     QStringLiteral("姓名"),     QStringLiteral("类别"),
        QStringLiteral("手机号码"), QStringLiteral("职务"),     QStringLiteral("单位"),     QStringLiteral("邮箱"),
        QStringLiteral("微信号"),   QStringLiteral("是否签到"), QStringLiteral("是否中奖"), QStringLiteral("签到时间"),
        QStringLiteral("备注"),     QStringLiteral("座位号"),
    };
    return h;
}

int columnChars(int column)
{
    static const int widths[ColumnCount] = {25, 12, 12, 16, 16, 12, 30, 16, 16, 8, 8, 25, 25, 35};
    // An index outside 0 to 13 gives width 0 instead of a read past the array.
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

QString participantJoins()
{
    // Employee and Meeting are inner joins, so a participant lacking either row drops out of the
    // report. A person without a Department row stays, with DepName NULL.
    return QStringLiteral(" JOIN Employee ON Employee.EmpNo = Participants.EmpNo"
                          " LEFT JOIN Department ON Department.DepId = Employee.DepId"
                          " JOIN Meeting ON Meeting.ID = Participants.MeetingId");
}

QString rowJoins()
{
    return QStringLiteral(" FROM Participants") + participantJoins();
}

QString fromWhere(const SignReportFilter &filter, QVariantList &binds)
{
    return rowJoins() + QStringLiteral(" WHERE 1=1") + SignReportCondition::whereTerms(filter, binds);
}

QString filteredFrom(const SignReportFilter &filter, QVariantList &binds)
{
    // Leaving Department out works only while the filter's terms name no column of that table. The
    // other two joins must stay because they decide which participants count.
    return QStringLiteral(" FROM Participants"
                          " JOIN Employee ON Employee.EmpNo = Participants.EmpNo"
                          " JOIN Meeting ON Meeting.ID = Participants.MeetingId"
                          " WHERE 1=1") +
           SignReportCondition::whereTerms(filter, binds);
}

QString rowColumns()
{
    // rowOf() finds its fields by these aliases, so a renamed alias has to change there too.
    return QStringLiteral("Meeting.Title AS Title, Participants.EmpNo AS EmpNo, Employee.Name AS Name,"
                          " Department.DepName AS DepName, Employee.Mobile AS Mobile, Employee.Job AS Job,"
                          " Employee.Company AS Company, Employee.MailBox AS MailBox, Employee.WeiXinId AS WeiXinId,"
                          " Participants.IsSign AS IsSign, Participants.IsWinning AS IsWinning,"
                          " Participants.SignTime AS SignTime, Employee.Remark AS Remark, Employee.GroupNo AS GroupNo");
}

QString rowOrder()
{
    return QStringLiteral(" ORDER BY Participants.MeetingId DESC, Participants.EmpNo");
}

Row rowOf(const Dataset &ds)
{
    static const char *const texts[] = {"Title", "EmpNo",   "Name",    "DepName", "Mobile",
                                        "Job",   "Company", "MailBox", "WeiXinId"};
    Row row;
    row.reserve(ColumnCount);
    for (const char *name : texts) row << ds.asString(QLatin1String(name));
    // Only the value 1 shows as signed in, which is the same test the totals in
    // SignReportSource::call() use.
    row << (ds.asInteger(QStringLiteral("IsSign")) == 1 ? QStringLiteral("已签到") : QStringLiteral("未签到"));
    row << (ds.asInteger(QStringLiteral("IsWinning")) == 1 ? QStringLiteral("已中奖") : QStringLiteral("未中奖"));
    const QDateTime signTime = ds.asDateTime(QStringLiteral("SignTime"));
    row << (signTime.isValid() ? DateFmt::dateTime(signTime) : QString());
    row << ds.asString(QStringLiteral("Remark")) << ds.asString(QStringLiteral("GroupNo"));
    return row;
}

}  // namespace signreport
