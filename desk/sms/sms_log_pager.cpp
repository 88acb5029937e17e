/*
 * Turns page commands into reads of one statement. The four buttons go through step and moveTo, a
 * typed page through pageNumber and goTo; both ways set currentPage_ first and end in load, which
 * reads that page into rows_. load also renews allPages_, the limit for step and pageNumber, so it
 * must have succeeded once before a typed page can be accepted.
 */
#include "sms/sms_log_pager.h"

#include "util/text.h"

#include <utility>

// An empty fetch, such as the form's default argument, selects FetchDataPage; calling an empty
// std::function would throw.
SmsLogPager::SmsLogPager(DBAccessor &dba, PageFetch fetch)
    : dba_(dba), fetch_(fetch ? std::move(fetch) : PageFetch(FetchDataPage))
{}

QString SmsLogPager::statement()
{
    // The log has no filter; Id gives the order of writing, which the send time (set by the server, in
    // whole seconds) cannot.
    return QStringLiteral("select CardId,Name,Mobile,Content,SendTime,Num  from SmsLog  order by Id Desc");
}

SmsLogPager::Result SmsLogPager::load()
{
    rows_.clear();
    // The count goes into a local first, so a failed fetch cannot spoil allRecords_ and allPages_.
    int all = 0;
    Dataset ds;
    if (!fetch_(dba_, statement(), {}, currentPage_, PerPage, all, ds)) return Result::ReadFailed;
    allRecords_ = all;
    allPages_ = util::pageCount(all, PerPage);
    for (ds.first(); !ds.eof(); ds.next()) {
        SmsLogRow r;
        r.cardId = trimmed(ds.asString(QStringLiteral("CardId")));
        r.name = trimmed(ds.asString(QStringLiteral("Name")));
        r.mobile = trimmed(ds.asString(QStringLiteral("Mobile")));
        r.content = ds.asString(QStringLiteral("Content"));
        const QDateTime sent = ds.asDateTime(QStringLiteral("SendTime"));
        if (sent.isValid()) r.sendTime = DateFmt::dateTime(sent);
        r.num = ds.asInteger(QStringLiteral("Num"));
        rows_ << r;
    }
    return Result::Loaded;
}

SmsLogPager::Result SmsLogPager::moveTo(int page)
{
    if (page == currentPage_) return Result::Unchanged;
    currentPage_ = page;
    return load();
}

SmsLogPager::Result SmsLogPager::step(util::PageMove move)
{
    const int page = util::movePage(move, currentPage_, allPages_);
    return page != currentPage_ ? moveTo(page) : Result::Unchanged;
}

SmsLogPager::Result SmsLogPager::first()
{
    return step(util::PageMove::First);
}

SmsLogPager::Result SmsLogPager::previous()
{
    return step(util::PageMove::Previous);
}

SmsLogPager::Result SmsLogPager::next()
{
    return step(util::PageMove::Next);
}

SmsLogPager::Result SmsLogPager::last()
{
    return step(util::PageMove::Last);
}

std::optional<int> SmsLogPager::pageNumber(const QString &text) const
{
    // The length is checked before the conversion: the largest text left, 999999999, is below the
    // int limit 2147483647. Leading zeros are accepted, so "007" names page 7 when there are that
    // many pages.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    // A plain range test, since QChar::isDigit would also take the digits of other scripts.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int page = text.toInt();  // nine digits always fit
    if (page < 1 || page > allPages_) return std::nullopt;
    return page;
}

SmsLogPager::Result SmsLogPager::goTo(const QString &text)
{
    // moveTo is not used here because it returns Unchanged for the page already shown.
    const std::optional<int> page = pageNumber(text);
    if (!page) return Result::InvalidPage;
    // The page shown is read again: the log may have grown since.
    currentPage_ = *page;
    return load();
}
