/*
 * Turns the paging buttons and the search box into single report calls. Each command settles on a
 * page number, stores it in currentPage_ and ends in fetch(), which packs page and condition into
 * a parcel, runs the call and hands the decoded answer to the model. The page count of the last
 * good answer is what the buttons move within.
 */
#include "report/report_pager.h"

#include "data/parcel.h"

#include <utility>

ReportPager::ReportPager(SignReportCall call, SignReportModel &model, QString databaseId)
    : call_(std::move(call)), model_(model), databaseId_(std::move(databaseId))
{}

ReportPager::Result ReportPager::start()
{
    currentPage_ = 1;
    condition_.clear();
    return fetch();
}

ReportPager::Result ReportPager::fetch()
{
    Parcel in;
    in.PutAnsiStringGoods(QStringLiteral("databaseid"), databaseId_);
    in.PutIntegerGoods(QStringLiteral("currentPage"), currentPage_);
    in.PutAnsiStringGoods(QStringLiteral("condition"), condition_);
    Parcel out;
    if (!call_ || !call_(in, out)) return Result::Failed;
    QList<signreport::Row> rows;
    // The body is decoded into a local list before any member changes, so an unreadable answer
    // cannot leave a new page count beside old rows.
    if (!SignReportSource::rowsOf(out.GetStreamGoods(QStringLiteral("ReportBody")), rows)) return Result::Failed;
    const int pages = out.GetIntegerGoods(QStringLiteral("allpages"));
    // An answer without a positive count still counts as one page, so allPages_ is never below 1.
    allPages_ = pages > 0 ? pages : 1;
    SignReportTotals totals;
    totals.all = out.GetIntegerGoods(QStringLiteral("allrecords"));
    totals.signedIn = out.GetIntegerGoods(QStringLiteral("signed"));
    totals.winners = out.GetIntegerGoods(QStringLiteral("winners"));
    model_.setPage(rows, totals);
    return Result::Loaded;
}

ReportPager::Result ReportPager::moveTo(int page)
{
    currentPage_ = page;
    return fetch();
}

ReportPager::Result ReportPager::step(util::PageMove move)
{
    const int page = util::movePage(move, currentPage_, allPages_);
    return page != currentPage_ ? moveTo(page) : Result::Unchanged;
}

ReportPager::Result ReportPager::first()
{
    return step(util::PageMove::First);
}

ReportPager::Result ReportPager::previous()
{
    return step(util::PageMove::Previous);
}

ReportPager::Result ReportPager::next()
{
    return step(util::PageMove::Next);
}

ReportPager::Result ReportPager::last()
{
    return step(util::PageMove::Last);
}

std::optional<int> ReportPager::pageOf(const QString &text)
{
    // Six digits at most keep toInt() far from overflow. "007" gives 7, and "000" gives 0, which
    // becomes page 1.
    if (text.isEmpty() || text.size() > PageBoxDigits) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int page = text.toInt();
    return page < 1 ? 1 : page;
}

ReportPager::Result ReportPager::search(const QString &condition, const QString &pageBoxText)
{
    // The condition is stored before the page text is checked, so it stays in force for later
    // button moves even when InvalidPage is returned.
    condition_ = condition;
    const std::optional<int> page = pageOf(pageBoxText);
    if (!page) return Result::InvalidPage;
    // The page is not held against allPages_, which still belongs to the previous condition.
    return moveTo(*page);
}
