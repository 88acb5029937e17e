#pragma once
// The SMS send log without widgets: the rows of SmsLog, newest first, one page of util::RowsPerPage at a
// time, and the page commands of the log screen. SmsLog is written by the gateway client after every
// accepted send (SmsClient; mass sends write "群发"/"自定义群发" rows with their position in the request);
// this class only reads it.
//
// Every read goes through one PageFetch, FetchDataPage unless another is given, so that a test can count
// the reads. A command that would not change the page reads nothing. The page moved to is kept even when
// its read fails: the rows are then empty, the page count keeps its last value, and the next command
// tries that page again.

#include "data/dbaccessor.h"
#include "util/paging.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One row of the log.
struct SmsLogRow {
    QString cardId;    // trimmed: the person number, or the kind of mass send
    QString name;      // trimmed
    QString mobile;    // trimmed
    QString content;   // the text as sent
    QString sendTime;  // "yyyy-MM-dd HH:mm:ss"; empty when not set
    int num = 0;       // position in its request (1 for a single send)
};

class SmsLogPager {
public:
    // Reads one page of a statement, as FetchDataPage does.
    using PageFetch = std::function<bool(DBAccessor &dba, const QString &sql, const QVariantList &binds, int pageNo,
                                         int perPage, int &allRecords, Dataset &ds)>;

    // What a command did.
    enum class Result {
        Unchanged,    // nothing to move to; nothing was read
        Loaded,       // the page was read and is shown
        ReadFailed,   // the read failed; no rows
        InvalidPage,  // the page number was refused; nothing was read
    };

    // Rows per page of the log (the desk's list page size).
    static constexpr int PerPage = util::RowsPerPage;

    // Starts at page 1 of 0 pages with no rows; nothing is read before load().
    explicit SmsLogPager(DBAccessor &dba, PageFetch fetch = FetchDataPage);

    // The statement paged: every row of SmsLog, newest first.
    static QString statement();

    // Reads the current page.
    Result load();
    // Page 1, one back, one on, the last page: Unchanged (nothing read) when already there.
    Result first();
    Result previous();
    Result next();
    Result last();
    // The page typed in the go box: InvalidPage (nothing read) unless pageNumber() takes it.
    Result goTo(const QString &text);

    // The page a go-box text names: one to nine digits naming a page from 1 to allPages(); nullopt for
    // anything else (empty, 0, past the last page, blanks or signs).
    std::optional<int> pageNumber(const QString &text) const;

    int allPages() const { return allPages_; }
    int currentPage() const { return currentPage_; }
    // Rows counted by the last successful read.
    int allRecords() const { return allRecords_; }
    // The rows of the current page (empty after a failed read).
    const QList<SmsLogRow> &rows() const { return rows_; }

private:
    Result moveTo(int page);
    // The page a button leads to, fetched unless it is the page shown.
    Result step(util::PageMove move);

    DBAccessor &dba_;
    PageFetch fetch_;
    int allPages_ = 0;
    int currentPage_ = 1;
    int allRecords_ = 0;
    QList<SmsLogRow> rows_;
};
