#pragma once
// The sign-in statistics report "签到统计" (docked): one tab "人员签到统计报表" with the page tool bar, the
// export and the search, over a read-only table of the report (SignReportModel). The paging state is
// ReportPager's; every fetch and the whole export run behind the waiting window.
//
// The outside world comes through SignReportPorts, so a test can make the call fail, answer the search
// dialog and the save dialog without a modal window.

#include "report/report_pager.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

struct SignReportPorts {
    // The report call; empty: a SignReportSource over the context's accessor.
    SignReportCall call;
    // Runs the search dialog: the condition on "搜索", nullopt on "取消". Empty: Tfrm_Search.
    std::function<std::optional<QString>(QWidget *parent)> askCondition;
    // Asks for the export file: the chosen path, empty when cancelled. Empty: a save dialog.
    std::function<QString(QWidget *parent)> askSavePath;
};

class TfrmSignReport : public QWidget {
    Q_OBJECT
public:
    static QString waitingText() { return QStringLiteral("正在生成报表，请稍候......"); }

    explicit TfrmSignReport(AppContext &ctx, SignReportPorts ports = {}, QWidget *parent = nullptr);
    ~TfrmSignReport() override;

    struct Ui {
        QTabWidget *tabs = nullptr;             // one tab, "人员签到统计报表"
        QPushButton *firstButton = nullptr;     // "首页"
        QPushButton *previousButton = nullptr;  // "上一页"
        QLineEdit *pageEdit = nullptr;          // digits only, starts "1"
        QLabel *pageCountLabel = nullptr;       // " of N"
        QPushButton *nextButton = nullptr;      // "下一页"
        QPushButton *lastButton = nullptr;      // "末页"
        QPushButton *exportButton = nullptr;    // "导出"
        QPushButton *searchButton = nullptr;    // "高级搜索"
        QTableView *table = nullptr;            // over model()
    };
    const Ui &ui() const { return ui_; }
    const SignReportModel &model() const { return *model_; }
    const ReportPager &pager() const { return pager_; }

    // The tool bar's commands (the buttons call these).
    void first();
    void previous();
    void next();
    void last();
    void search();
    void exportReport();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    // Runs one pager command behind the waiting window and shows what it did.
    void run(const std::function<ReportPager::Result()> &command);

    AppContext &ctx_;
    SignReportPorts ports_;
    SignReportModel *model_;
    ReportPager pager_;
    Ui ui_;
    bool shown_ = false;
};
