#pragma once
// The report screen's state without widgets: the page asked for, the number of pages of the last answer
// and the search condition. Every command that fetches asks the report call for one page and, on success,
// fills the model. A failed call leaves the model's rows and the page count as they were and keeps the
// page as asked, so "next" after a failure asks for the page after it.

#include "report/sign_report_model.h"
#include "report/sign_report_source.h"
#include "util/paging.h"

#include <QString>

#include <optional>

class ReportPager {
public:
    enum class Result {
        Unchanged,    // already at that end; nothing was asked
        Loaded,       // the page was fetched and is shown
        Failed,       // the call failed or its body did not load; the previous rows stay
        InvalidPage,  // the page box holds no page number; nothing was asked
    };

    // Longest page number the page box takes.
    static constexpr int PageBoxDigits = 6;

    ReportPager(SignReportCall call, SignReportModel &model, QString databaseId = {});

    // Page 1 with an empty condition, fetched (the screen's first show).
    Result start();
    Result first();
    Result previous();
    Result next();
    Result last();
    // Takes the condition, then fetches the page the page box names.
    Result search(const QString &condition, const QString &pageBoxText);
    // Fetches the current page with the current condition.
    Result fetch();

    // The page a page-box text names: 1 to PageBoxDigits digits, "0" meaning page 1; nullopt otherwise.
    static std::optional<int> pageOf(const QString &text);

    int currentPage() const { return currentPage_; }
    int allPages() const { return allPages_; }
    const QString &condition() const { return condition_; }

private:
    Result moveTo(int page);
    // The page a button leads to, fetched unless it is the page shown.
    Result step(util::PageMove move);

    SignReportCall call_;
    SignReportModel &model_;
    QString databaseId_;
    int currentPage_ = 1;
    int allPages_ = 1;
    QString condition_;
};
