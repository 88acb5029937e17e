#pragma once
// The report as the screen shows it: the title "会议签到统计报表", the totals line, the 14 headers, then
// one page of rows. The view spans the title and totals rows over every column (spannedRows()) and hides
// its own headers; the model gives the texts, fonts, colours and alignment. Every cell is plain text.

#include "report/sign_report_rows.h"

#include <QAbstractTableModel>

#include <optional>

struct SignReportTotals {
    int all = 0;
    int signedIn = 0;
    int winners = 0;
};

class SignReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum FixedRow { TitleRow = 0, TotalsRow = 1, HeaderRow = 2, FirstDataRow = 3 };

    explicit SignReportModel(QObject *parent = nullptr);

    static QString title();
    // "共 N 人，已签到 S 人，未签到 M 人，已中奖 W 人" with M = N − S.
    static QString totalsText(const SignReportTotals &t);

    // Replaces the page and the totals.
    void setPage(const QList<signreport::Row> &rows, const SignReportTotals &totals);

    const QList<signreport::Row> &rows() const { return rows_; }
    // The totals of the last page set; none before the first.
    const std::optional<SignReportTotals> &totals() const { return totals_; }
    static bool isSpanned(int row) { return row == TitleRow || row == TotalsRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<signreport::Row> rows_;
    std::optional<SignReportTotals> totals_;
};
