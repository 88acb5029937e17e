/*
 * Builds the log page's widgets and turns each page command into one call on the pager and one
 * update of the screen. A click on a page button goes through movePage, the go button and Enter
 * through onGoTo; both hand the pager's Result to showResult, which fills or empties the table and
 * the page boxes. The pager owns the rows and the page position, so the widgets hold no paging
 * state of their own. The constructor must build the widgets before its first load, because
 * showResult writes into them.
 */
#include "sms/sms_log_form.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "sms/sms_log_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using formwidgets::button;

using formwidgets::pageBox;

}  // namespace

TfrmSmsLog::TfrmSmsLog(AppContext &ctx, SmsLogPager::PageFetch fetch, QWidget *parent)
    : QWidget(parent), ctx_(ctx), pager_(ctx.dba, std::move(fetch)), model_(new SmsLogModel(this))
{
    setWindowTitle(QStringLiteral("短信发送记录"));
    buildUi();

    // The index is cast to a PageMove, so its enumerators, pageButtons and the captions in buildUi
    // must keep one order: index 1 carries "上一页" and has to mean Previous.
    for (int i = 0; i < 4; ++i) {
        const auto move = static_cast<PageMove>(i);
        connect(ui_.pageButtons[i], &QPushButton::clicked, this, [this, move] { movePage(move); });
    }
    connect(ui_.goButton, &QPushButton::clicked, this, &TfrmSmsLog::onGoTo);
    connect(ui_.pageEdit, &QLineEdit::returnPressed, this, &TfrmSmsLog::onGoTo);

    showResult(pager_.load());
}

TfrmSmsLog::~TfrmSmsLog() = default;

void TfrmSmsLog::buildUi()
{
    auto *root = new QVBoxLayout(this);

    ui_.titleLabel = new QLabel(QStringLiteral("短信发送记录"), this);
    QFont titleFont = ui_.titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    ui_.titleLabel->setFont(titleFont);
    root->addWidget(ui_.titleLabel);

    ui_.logTable = new QTableView(this);
    ui_.logTable->setModel(model_);
    ui_.logTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.logTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.logTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.logTable->setWordWrap(false);
    ui_.logTable->verticalHeader()->setVisible(false);
    ui_.logTable->verticalHeader()->setDefaultSectionSize(ui_.logTable->fontMetrics().height() + 8);
    ui_.logTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Needs the model set above, since a header without sections ignores widths. CardId and Name
    // give 0 and keep the default width.
    for (int c = 0; c < SmsLogModel::ColumnCount; ++c)
        if (const int w = SmsLogModel::columnWidth(c)) ui_.logTable->setColumnWidth(c, w);
    root->addWidget(ui_.logTable, 1);

    auto *footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("总共："), this));
    ui_.allPagesEdit = pageBox(this);
    footer->addWidget(ui_.allPagesEdit);
    footer->addWidget(new QLabel(QStringLiteral("页 当前："), this));
    ui_.currentPageEdit = pageBox(this);
    footer->addWidget(ui_.currentPageEdit);
    footer->addWidget(new QLabel(QStringLiteral("页"), this));
    footer->addWidget(new QLabel(QStringLiteral("跳转到："), this));
    ui_.pageEdit = new QLineEdit(this);
    ui_.pageEdit->setFixedWidth(80);
    ui_.pageEdit->setMaxLength(9);
    // The pattern also accepts empty text, so Enter in an empty box still emits returnPressed,
    // which QLineEdit holds back for unacceptable input, and goTo can answer with InvalidPage. A 0
    // or a page past the end gets through here too and is refused there.
    ui_.pageEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), ui_.pageEdit));
    footer->addWidget(ui_.pageEdit);
    const char *pageCaptions[4] = {"首页", "上一页", "下一页", "末页"};
    for (int i = 0; i < 4; ++i) {
        ui_.pageButtons[i] = button(QString::fromUtf8(pageCaptions[i]), this);
        footer->addWidget(ui_.pageButtons[i]);
    }
    ui_.goButton = button(QStringLiteral("跳转"), this);
    footer->addWidget(ui_.goButton);
    footer->addStretch(1);
    root->addLayout(footer);
}

void TfrmSmsLog::showResult(SmsLogPager::Result result)
{
    switch (result) {
    case SmsLogPager::Result::Unchanged:
        return;
    // Nothing was read, so the rows and page boxes stay as they are.
    case SmsLogPager::Result::InvalidPage:
        ctx_.messenger().info(QStringLiteral("输入页码无效，请重新输入！"), QStringLiteral("操作提示"));
        return;
    case SmsLogPager::Result::ReadFailed:
        // The boxes are emptied along with the table so that no old page number stands beside
        // missing rows.
        model_->clear();
        ui_.allPagesEdit->clear();
        ui_.currentPageEdit->clear();
        ctx_.messenger().error(QStringLiteral("从服务器读取发送记录失败，请检查应用服务器是否正常，稍后再试！"),
                               QStringLiteral("错误信息"));
        return;
    case SmsLogPager::Result::Loaded:
        model_->setRows(pager_.rows());
        ui_.allPagesEdit->setText(QString::number(pager_.allPages()));
        ui_.currentPageEdit->setText(QString::number(pager_.currentPage()));
        return;
    }
}

void TfrmSmsLog::movePage(PageMove move)
{
    switch (move) {
    case PageMove::First:
        showResult(pager_.first());
        break;
    case PageMove::Previous:
        showResult(pager_.previous());
        break;
    case PageMove::Next:
        showResult(pager_.next());
        break;
    case PageMove::Last:
        showResult(pager_.last());
        break;
    }
}

void TfrmSmsLog::onGoTo()
{
    showResult(pager_.goTo(ui_.pageEdit->text()));
}
