/*
 * Runs the sign-in report page: tool bar commands go through run() to the pager, which is handed
 * the table's model and the report call. The first show of the widget triggers the first fetch,
 * and the page box and page count are refreshed after a successful load. A search first asks for a
 * condition and then passes it to the pager with the typed page number. The export takes its own
 * way: it reads the rows for the pager's condition from the database and writes them to a
 * workbook, without touching the page on screen.
 */
#include "report/tfrm_sign_report.h"

#include "app/file_dialogs.h"
#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "report/sign_report_export.h"
#include "report/tfrm_search.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A call given in the ports wins. Otherwise a new SignReportSource is made for each call over the
// context's accessor, which is captured by reference and so has to outlive the returned function.
SignReportCall callOf(AppContext &ctx, const SignReportPorts &ports)
{
    if (ports.call) return ports.call;
    DBAccessor &dba = ctx.dba;
    return [&dba](const Parcel &in, Parcel &out) { return SignReportSource(dba).call(in, out); };
}

}  // namespace

// The initializers depend on the member order: ports_ takes over the argument before callOf()
// reads it, and model_ exists before the pager receives it. From the move on, only ports_ may be
// used, as ports has been emptied.
TfrmSignReport::TfrmSignReport(AppContext &ctx, SignReportPorts ports, QWidget *parent)
    : QWidget(parent),
      ctx_(ctx),
      ports_(std::move(ports)),
      model_(new SignReportModel(this)),
      pager_(callOf(ctx, ports_), *model_, ctx.s_DatabaseId)
{
    setWindowTitle(QStringLiteral("签到统计"));
    if (!ports_.askCondition) {
        // A cancelled dialog gives nullopt, which differs from an accepted dialog with an empty
        // condition. The text is copied into the result before the dialog on the stack is
        // destroyed.
        ports_.askCondition = [this](QWidget *parent) -> std::optional<QString> {
            Tfrm_Search dlg(ctx_, parent);
            if (dlg.exec() != QDialog::Accepted) return std::nullopt;
            return dlg.condition();
        };
    }
    if (!ports_.askSavePath) {
        ports_.askSavePath = [](QWidget *parent) {
            return filedialogs::saveFileName(parent, QStringLiteral("导出"), QDir::homePath(),
                                             QStringLiteral("电子表格文件 (*.xlsx)"), QStringLiteral("xlsx"));
        };
    }
    buildUi();
    connect(ui_.firstButton, &QPushButton::clicked, this, &TfrmSignReport::first);
    connect(ui_.previousButton, &QPushButton::clicked, this, &TfrmSignReport::previous);
    connect(ui_.nextButton, &QPushButton::clicked, this, &TfrmSignReport::next);
    connect(ui_.lastButton, &QPushButton::clicked, this, &TfrmSignReport::last);
    connect(ui_.exportButton, &QPushButton::clicked, this, &TfrmSignReport::exportReport);
    connect(ui_.searchButton, &QPushButton::clicked, this, &TfrmSignReport::search);
}

TfrmSignReport::~TfrmSignReport() = default;

void TfrmSignReport::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    ui_.tabs = new QTabWidget(this);
    root->addWidget(ui_.tabs);

    auto *page = new QWidget(ui_.tabs);
    auto *layout = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    ui_.firstButton = formwidgets::button(QStringLiteral("首页"), page);
    ui_.previousButton = formwidgets::button(QStringLiteral("上一页"), page);
    ui_.pageEdit = new QLineEdit(QStringLiteral("1"), page);
    ui_.pageEdit->setMaxLength(ReportPager::PageBoxDigits);
    ui_.pageEdit->setFixedWidth(70);
    // The pattern also lets the box be empty, so the text handed on by search() may hold no digits
    // at all.
    ui_.pageEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(ReportPager::PageBoxDigits)), ui_.pageEdit));
    ui_.pageCountLabel = new QLabel(QStringLiteral(" of 1"), page);
    ui_.nextButton = formwidgets::button(QStringLiteral("下一页"), page);
    ui_.lastButton = formwidgets::button(QStringLiteral("末页"), page);
    ui_.exportButton = formwidgets::button(QStringLiteral("导出"), page);
    ui_.searchButton = formwidgets::button(QStringLiteral("高级搜索"), page);
    for (QWidget *w : {static_cast<QWidget *>(ui_.firstButton), static_cast<QWidget *>(ui_.previousButton),
                       static_cast<QWidget *>(ui_.pageEdit), static_cast<QWidget *>(ui_.pageCountLabel),
                       static_cast<QWidget *>(ui_.nextButton), static_cast<QWidget *>(ui_.lastButton),
                       static_cast<QWidget *>(ui_.exportButton), static_cast<QWidget *>(ui_.searchButton)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    ui_.table = new QTableView(page);
    ui_.table->setModel(model_);
    ui_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.table->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.table->setWordWrap(false);
    ui_.table->horizontalHeader()->setVisible(false);
    ui_.table->verticalHeader()->setVisible(false);
    // Widths are given in characters and measured by the digit 0 of the table's font. If that is 7
    // pixels wide, a column of 25 characters gets 25 * 7 + 8 = 183 pixels.
    const int charWidth = ui_.table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < signreport::ColumnCount; ++c)
        ui_.table->setColumnWidth(c, signreport::columnChars(c) * charWidth + 8);
    // Of the three fixed rows the title and the totals become one cell across all 14 columns,
    // while the header row keeps its separate cells.
    auto spanTitles = [this] {
        for (int row = 0; row < SignReportModel::FirstDataRow; ++row)
            if (SignReportModel::isSpanned(row)) ui_.table->setSpan(row, 0, 1, signreport::ColumnCount);
        ui_.table->setRowHeight(SignReportModel::TitleRow, 40);
    };
    spanTitles();
    // This is connected after setModel(), so on a reset it runs after the view's own handling and
    // sets the spans and the title height again for the new page.
    connect(model_, &QAbstractItemModel::modelReset, this, spanTitles);
    layout->addWidget(ui_.table, 1);

    ui_.tabs->addTab(page, QStringLiteral("人员签到统计报表"));
}

void TfrmSignReport::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shown_) return;
    // The flag is set before the fetch, so another show event arriving while it runs starts no
    // second one. Later shows keep the page already there.
    shown_ = true;
    run([this] { return pager_.start(); });
}

void TfrmSignReport::run(const std::function<ReportPager::Result()> &command)
{
    ReportPager::Result result;
    {
        // The block ends the guard's life before the result is handled, so no message box opens
        // while the waiting window is still held.
        WaitingGuard waiting = CreateProcessForm(this, waitingText());
        result = command();
    }
    switch (result) {
    case ReportPager::Result::Unchanged:
        return;
    case ReportPager::Result::Loaded:
        // Only a load changes the label and the box. After a failure or an invalid page the typed
        // text stays for the user to correct.
        ui_.pageCountLabel->setText(QStringLiteral(" of %1").arg(pager_.allPages()));
        ui_.pageEdit->setText(QString::number(pager_.currentPage()));
        return;
    case ReportPager::Result::Failed:
        ctx_.messenger().info(QStringLiteral("生成报表失败，请稍候再试！"), QStringLiteral("提示"));
        return;
    case ReportPager::Result::InvalidPage:
        ctx_.messenger().error(QStringLiteral("请输入有效的页码！"), QStringLiteral("错误"));
        return;
    }
}

void TfrmSignReport::first()
{
    run([this] { return pager_.first(); });
}

void TfrmSignReport::previous()
{
    run([this] { return pager_.previous(); });
}

void TfrmSignReport::next()
{
    run([this] { return pager_.next(); });
}

void TfrmSignReport::last()
{
    run([this] { return pager_.last(); });
}

void TfrmSignReport::search()
{
    const std::optional<QString> condition = ports_.askCondition(this);
    if (!condition) return;
    // The page box is read after the dialog closes, and this is the one command that uses its
    // text.
    const QString pageText = ui_.pageEdit->text();
    // Capturing the locals by reference is sound because run() finishes the command before it
    // returns.
    run([this, &condition, &pageText] { return pager_.search(*condition, pageText); });
}

void TfrmSignReport::exportReport()
{
    // An empty path means the user cancelled, and nothing is read or written.
    const QString chosen = ports_.askSavePath(this);
    if (chosen.isEmpty()) return;
    const QString path = SignReportExport::xlsxPath(chosen);

    enum class Outcome { ReadFailed, WriteFailed, Written } outcome;
    {
        WaitingGuard waiting = CreateProcessForm(this, waitingText());
        // The model holds a single page, so the export parses the pager's condition again and
        // reads the rows through ctx_.dba. It does so even when ports_.call replaces the report
        // call, so a test with its own call still needs an accessor here.
        const std::optional<SignReportFilter> filter = SignReportCondition::parse(pager_.condition());
        QList<signreport::Row> rows;
        // The order of the test matters: the filter may be dereferenced only after it is known to
        // exist. A condition that does not parse is reported like a failed read.
        if (!filter || !SignReportExport(ctx_.dba).readRows(*filter, rows))
            outcome = Outcome::ReadFailed;
        else
            outcome = SignReportExport::writeWorkbook(rows, path) ? Outcome::Written : Outcome::WriteFailed;
    }
    // Native separators are for the message only; the file was written under path.
    const QString shown = QDir::toNativeSeparators(path);
    switch (outcome) {
    case Outcome::ReadFailed:
        ctx_.messenger().info(QStringLiteral("对不起，读取统计报表数据集失败，请稍后再试！"), QStringLiteral("提示"));
        break;
    case Outcome::WriteFailed:
        ctx_.messenger().error(QStringLiteral("对不起，统计报表未能写入“%1”，请检查该文件夹是否可写！").arg(shown),
                               QStringLiteral("提示"));
        break;
    case Outcome::Written:
        ctx_.messenger().info(QStringLiteral("统计报表已导出到“%1”。").arg(shown), QStringLiteral("提示"));
        break;
    }
}
