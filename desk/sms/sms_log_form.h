#pragma once
// The SMS send log "短信发送记录" (docked): every message the gateway accepted, newest first, a page at a
// time. The paging and the reads are SmsLogPager; the page is a SmsLogModel; the form wires them to
// widgets and shows their messages through the context's Messenger. It only reads.

#include "sms/sms_log_pager.h"
#include "util/paging.h"

#include <QWidget>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class SmsLogModel;

class TfrmSmsLog : public QWidget {
    Q_OBJECT
public:
    // Page moves of the page buttons, in the buttons' order.
    using PageMove = util::PageMove;

    // Reads page 1 at once. fetch replaces FetchDataPage for every read (tests count the reads).
    explicit TfrmSmsLog(AppContext &ctx, SmsLogPager::PageFetch fetch = {}, QWidget *parent = nullptr);
    ~TfrmSmsLog() override;

    struct Ui {
        QLabel *titleLabel = nullptr;          // "短信发送记录"
        QTableView *logTable = nullptr;        // over model()
        QLineEdit *allPagesEdit = nullptr;     // "总共：", read-only
        QLineEdit *currentPageEdit = nullptr;  // "页 当前：", read-only
        QLineEdit *pageEdit = nullptr;         // "跳转到：", up to nine digits
        QPushButton *pageButtons[4] = {};      // "首页", "上一页", "下一页", "末页"
        QPushButton *goButton = nullptr;       // "跳转"
    };
    const Ui &ui() const { return ui_; }
    const SmsLogModel &model() const { return *model_; }
    const SmsLogPager &pager() const { return pager_; }

private:
    void buildUi();
    // Shows what a command of the pager did.
    void showResult(SmsLogPager::Result result);
    void movePage(PageMove move);
    void onGoTo();

    AppContext &ctx_;
    SmsLogPager pager_;
    SmsLogModel *model_;
    Ui ui_;
};
