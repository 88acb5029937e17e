/*
 * Turns the operator's clicks into a filter and a page number, and shows the persons that
 * PersonQuery reads for them. Category clicks and the two searches set condition_, the page
 * buttons and the page box set currentPage_, and fillGrid() reads that page and hands its rows to
 * the model. The commands take person numbers from the model by row, and the grid is read again
 * after a saved edit or a delete. buildUi() must run before anything else in the constructor,
 * since the connections and the first reads use its widgets.
 */
#include "persons/person_list_form.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "persons/custom_field_form.h"
#include "persons/person_editor.h"
#include "persons/person_list_model.h"
#include "util/text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using formwidgets::button;
using formwidgets::pageBox;

// Title of the plain messages and of the delete question; the "select a person first" prompts pass
// an empty title instead.
const QString kCaption = QStringLiteral("提示");

// The program's person editor, used when the ports bring none; it reaches the card reader, camera and
// file chooser of the list's own ports.
PersonEditorRunner programPersonEditor(const PersonPorts &ports)
{
    // The runner keeps its own copy of the ports struct, but the devices behind its pointers are
    // shared, not copied.
    return [ports](AppContext &ctx, QWidget *parent, const PersonEditorRequest &request) {
        return runPersonEditor(ctx, parent, request, ports);
    };
}

// The program's dialog of the persons' own fields, used when the ports bring none.
CustomFieldDialogRunner programFieldDialog()
{
    return runCustomFieldDialog;
}

}  // namespace

// The model is a child of the form, so Qt deletes it. The ports are copied, yet the form does not
// own the devices they point at, which must outlive it.
TfrmEmpList::TfrmEmpList(AppContext &ctx, const PersonPorts &ports, QWidget *parent)
    : QWidget(parent), ctx_(ctx), ports_(ports), query_(ctx.dba), model_(new PersonListModel(this))
{
    setWindowTitle(QStringLiteral("人员信息"));
    buildUi();

    connect(ui_.categoryTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { onCategoryClicked(item); });
    connect(ui_.searchButton, &QPushButton::clicked, this, &TfrmEmpList::onSearch);
    connect(ui_.searchEdit, &QLineEdit::returnPressed, this, &TfrmEmpList::onSearch);
    connect(ui_.cardSearchButton, &QPushButton::clicked, this, &TfrmEmpList::onCardSearch);
    connect(ui_.addButton, &QPushButton::clicked, this, &TfrmEmpList::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TfrmEmpList::onEdit);
    // Edits the row under the mouse directly instead of asking selectedRow().
    connect(ui_.personTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { editRow(index.row()); });
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TfrmEmpList::onDelete);
    connect(ui_.fieldsButton, &QPushButton::clicked, this, &TfrmEmpList::onFields);
    connect(ui_.badgeButton, &QPushButton::clicked, this, &TfrmEmpList::onPrintBadge);
    // The button's index is cast to the PageMove, so the buttons must stay in that enum's order.
    // Each lambda holds its own copy of move.
    for (int i = 0; i < 4; ++i) {
        const auto move = static_cast<PageMove>(i);
        connect(ui_.pageButtons[i], &QPushButton::clicked, this, [this, move] { movePage(move); });
    }
    connect(ui_.goButton, &QPushButton::clicked, this, &TfrmEmpList::onGoTo);
    connect(ui_.pageEdit, &QLineEdit::returnPressed, this, &TfrmEmpList::onGoTo);

    // A failed read of the categories only shows a message; the grid is still filled. The filter
    // and page number are set before fillGrid() because it reads both.
    fillCategories();
    condition_ = PersonFilter::all();
    currentPage_ = 1;
    fillGrid();
}

TfrmEmpList::~TfrmEmpList() = default;

void TfrmEmpList::buildUi()
{
    auto *root = new QHBoxLayout(this);

    ui_.categoryTree = new QTreeWidget(this);
    ui_.categoryTree->setFixedWidth(174);
    ui_.categoryTree->setHeaderHidden(true);
    // fillCategories() adds top-level nodes only, so there is nothing to expand.
    ui_.categoryTree->setRootIsDecorated(false);
    root->addWidget(ui_.categoryTree);

    auto *right = new QVBoxLayout;
    root->addLayout(right, 1);

    auto *searchBar = new QHBoxLayout;
    searchBar->addWidget(new QLabel(QStringLiteral("查询项目："), this));
    ui_.searchItemBox = new QComboBox(this);
    // Each entry carries its PersonSearchItem as data and onSearch() reads that, so the entries
    // can be reordered without changing what is searched.
    const std::pair<const char *, PersonSearchItem> items[] = {
        {"编号", PersonSearchItem::EmpNo},          {"所属类别", PersonSearchItem::Category},
        {"学员姓名", PersonSearchItem::Name},       {"手机号码", PersonSearchItem::Mobile},
        {"加入时间", PersonSearchItem::CreateTime},
    };
    for (const auto &[caption, item] : items)
        ui_.searchItemBox->addItem(QString::fromUtf8(caption), static_cast<int>(item));
    ui_.searchItemBox->setCurrentIndex(0);
    searchBar->addWidget(ui_.searchItemBox);
    searchBar->addWidget(new QLabel(QStringLiteral("查询内容："), this));
    ui_.searchEdit = new QLineEdit(this);
    searchBar->addWidget(ui_.searchEdit, 1);
    ui_.searchButton = button(QStringLiteral("查 询"), this);
    searchBar->addWidget(ui_.searchButton);
    ui_.idNoEdit = new QLineEdit(this);
    ui_.idNoEdit->setReadOnly(true);
    // Wide enough for an 18-character number ending in X in the current font, plus 16 pixels.
    ui_.idNoEdit->setMinimumWidth(ui_.idNoEdit->fontMetrics().horizontalAdvance(QStringLiteral("11010119900101002X")) +
                                  16);
    searchBar->addWidget(ui_.idNoEdit);
    ui_.cardSearchButton = button(QStringLiteral("读取身份证号码查找"), this);
    searchBar->addWidget(ui_.cardSearchButton);
    right->addLayout(searchBar);

    auto *commands = new QHBoxLayout;
    ui_.addButton = button(QStringLiteral("新 增"), this);
    ui_.editButton = button(QStringLiteral("修 改"), this);
    ui_.deleteButton = button(QStringLiteral("删 除"), this);
    ui_.fieldsButton = button(QStringLiteral("自定义字段"), this);
    ui_.badgeButton = button(QStringLiteral("打印胸卡"), this);
    for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton, ui_.fieldsButton, ui_.badgeButton})
        commands->addWidget(b);
    commands->addStretch(1);
    right->addLayout(commands);

    ui_.personTable = new QTableView(this);
    ui_.personTable->setModel(model_);
    ui_.personTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // selectedRows() reports only rows selected across all columns, so the commands depend on
    // whole-row selection.
    ui_.personTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.personTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui_.personTable->setWordWrap(false);
    ui_.personTable->verticalHeader()->setVisible(false);
    ui_.personTable->verticalHeader()->setDefaultSectionSize(ui_.personTable->fontMetrics().height() + 8);
    // Needs the model set first, as the header has no columns to size before that. A width of 0
    // leaves the view's default.
    for (int c = 0; c < PersonListModel::ColumnCount; ++c)
        if (const int w = PersonListModel::columnWidth(c)) ui_.personTable->setColumnWidth(c, w);
    right->addWidget(ui_.personTable, 1);

    auto *footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("总共："), this));
    ui_.allPagesEdit = pageBox(this);
    footer->addWidget(ui_.allPagesEdit);
    footer->addWidget(new QLabel(QStringLiteral("页"), this));
    footer->addWidget(new QLabel(QStringLiteral("当前："), this));
    ui_.currentPageEdit = pageBox(this);
    footer->addWidget(ui_.currentPageEdit);
    footer->addWidget(new QLabel(QStringLiteral("页"), this));
    const char *pageCaptions[4] = {"首页", "上一页", "下一页", "末页"};
    for (int i = 0; i < 4; ++i) {
        ui_.pageButtons[i] = button(QString::fromUtf8(pageCaptions[i]), this);
        footer->addWidget(ui_.pageButtons[i]);
    }
    footer->addWidget(new QLabel(QStringLiteral("跳转到："), this));
    ui_.pageEdit = new QLineEdit(this);
    ui_.pageEdit->setFixedWidth(50);
    // The pattern also accepts an empty text, so Enter in an empty box still reaches onGoTo(),
    // which answers with its message.
    ui_.pageEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_.pageEdit));
    footer->addWidget(ui_.pageEdit);
    ui_.goButton = button(QStringLiteral("跳转"), this);
    footer->addWidget(ui_.goButton);
    footer->addStretch(1);
    ui_.totalLabel = new QLabel(this);
    footer->addWidget(ui_.totalLabel);
    right->addLayout(footer);
}

void TfrmEmpList::info(const QString &text)
{
    ctx_.messenger().info(text, kCaption);
}

void TfrmEmpList::fillCategories()
{
    ui_.categoryTree->clear();
    // Added before the read, so it is there even when the read fails. It carries no code, which
    // onCategoryClicked() takes as "no filter".
    ui_.categoryTree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("所有分类")}));
    QList<PersonCategory> categories;
    if (!query_.categories(categories)) {
        info(QStringLiteral("读取人员分类失败，请稍候再试！"));
        return;
    }
    for (const PersonCategory &c : categories) {
        auto *node = new QTreeWidgetItem(QStringList{c.code + QLatin1Char('-') + c.name});
        // The code is kept apart because the caption cannot be split reliably: code "A-1" with
        // name "B" reads "A-1-B".
        node->setData(0, Qt::UserRole, c.code);
        ui_.categoryTree->addTopLevelItem(node);
    }
}

void TfrmEmpList::clearGrid()
{
    model_->clear();
    // With 0 pages onGoTo() refuses every number until a read succeeds. currentPage_ is kept, so
    // the next fillGrid() asks for the same page.
    allPages_ = 0;
    ui_.allPagesEdit->clear();
    ui_.currentPageEdit->clear();
    ui_.totalLabel->setText(QStringLiteral("合计："));
}

void TfrmEmpList::fillGrid()
{
    // Clearing first means a failed read leaves an empty grid, not the rows of an earlier filter.
    // With page 5 current and a filter of 2 pages the read succeeds without rows, and the boxes
    // show 2 and 5.
    clearGrid();
    const PersonPage page = query_.page(condition_, currentPage_, RowsPerPage11);
    if (!page.ok) {
        info(QStringLiteral("从服务器读人员列表失败，请检查应用服务器是否正常，稍后再试！"));
        return;
    }
    allPages_ = page.allPages;
    ui_.allPagesEdit->setText(QString::number(allPages_));
    ui_.currentPageEdit->setText(QString::number(currentPage_));
    ui_.totalLabel->setText(QStringLiteral("合计：%1个").arg(page.allRecords));
    // Resets the model, so the selection and any row number taken earlier no longer hold.
    model_->setRows(page.rows);
}

int TfrmEmpList::selectedRow() const
{
    const QItemSelectionModel *sel = ui_.personTable->selectionModel();
    const QModelIndex current = sel->currentIndex();
    // The current row can be unselected, for example after Ctrl+click has switched it off, so
    // being current is not enough.
    if (current.isValid() && sel->isRowSelected(current.row(), QModelIndex())) return current.row();
    int top = -1;
    // selectedRows() promises no row order, so the smallest is searched for: rows 7 and 3 give 3.
    for (const QModelIndex &i : sel->selectedRows())
        if (top < 0 || i.row() < top) top = i.row();
    return top;
}

bool TfrmEmpList::runEditor(const PersonEditorRequest &request)
{
    // An editor in the ports wins. The program's own gets the same ports, so it uses this form's
    // devices.
    const PersonEditorRunner run = ports_.editor ? ports_.editor : programPersonEditor(ports_);
    return run && run(ctx_, this, request);
}

void TfrmEmpList::onCategoryClicked(QTreeWidgetItem *item)
{
    if (!item) return;
    const QVariant code = item->data(0, Qt::UserRole);
    // Validity is tested, not emptiness: a category whose code is an empty string still filters by
    // that code.
    condition_ = code.isValid() ? PersonFilter::category(code.toString()) : PersonFilter::all();
    fillGrid();
}

void TfrmEmpList::onSearch()
{
    const auto item = static_cast<PersonSearchItem>(ui_.searchItemBox->currentData().toInt());
    // Blank text gives the filter for all persons. No filter comes back only when the join time is
    // searched with a text that is no day, such as "abc".
    const std::optional<PersonFilter> filter =
        PersonFilter::fromSearch(item, util::withoutControls(ui_.searchEdit->text()));
    if (!filter) {
        // A day the program cannot read: nothing is asked, and the grid shows the failed read.
        clearGrid();
        info(QStringLiteral("从服务器读人员列表失败，请检查应用服务器是否正常，稍后再试！"));
        return;
    }
    // Set only once the text is understood; after an unreadable day the earlier filter stays and
    // the next fillGrid() uses it again.
    condition_ = *filter;
    fillGrid();
}

void TfrmEmpList::onCardSearch()
{
    // Without a card source the default result stands in, whose status is NoReader, so both cases
    // share one message. Only the number is needed, so no photo is asked for.
    const IdCardRead card = ports_.idCard ? ports_.idCard->read(false) : IdCardRead{};
    switch (card.status) {
    case IdCardRead::Status::NoReader:
        info(QStringLiteral("对不起，没有找到身份证读卡器！"));
        return;
    case IdCardRead::Status::OpenFailed:
        info(QStringLiteral("打开身份证读卡器端口失败！"));
        return;
    case IdCardRead::Status::ReadFailed:
        info(QStringLiteral("读取身份证信息错误，请重试！"));
        return;
    case IdCardRead::Status::Ok:
        break;
    }
    const QString number = trimmed(util::withoutControls(card.number));
    ui_.idNoEdit->setText(number);
    // Matches the ID number with its final X in either case, or a GroupNo equal to the number. An
    // empty number matches no one.
    condition_ = PersonFilter::idCard(number);
    fillGrid();
    // The badge of the person found: the first row, as the grid has just been filled.
    if (model_->rowCount() > 0) ui_.personTable->selectRow(0);
    // Works on the selection, so it must follow selectRow(). With an empty grid it shows its
    // prompt to select a person.
    onPrintBadge();
}

void TfrmEmpList::onAdd()
{
    // Nothing is read again when the editor saved nothing, which keeps the selection. The list is
    // ordered by person number, so a new person may land on another page.
    if (runEditor({PersonEditorMode::Add, {}, 0})) fillGrid();
}

void TfrmEmpList::onEdit()
{
    editRow(selectedRow());
}

void TfrmEmpList::editRow(int row)
{
    // Row -1, meaning no selection, gives an empty number here, so it ends in the same prompt as a
    // row without a number.
    const QString empNo = model_->empNo(row);
    if (trimmed(empNo).isEmpty()) {
        ctx_.messenger().ask(QStringLiteral("对不起，请先选中需要修改的人员记录！"), QString(), MsgIcon::NoIcon,
                             MsgButton::Ok);
        return;
    }
    if (runEditor({PersonEditorMode::Edit, empNo, 0})) fillGrid();
}

void TfrmEmpList::onDelete()
{
    QList<int> rows;
    for (const QModelIndex &i : ui_.personTable->selectionModel()->selectedRows()) rows << i.row();
    // Selection order is arbitrary; sorting passes the numbers on in the order shown.
    std::sort(rows.begin(), rows.end());
    QStringList empNos;
    for (const int r : rows)
        if (!trimmed(model_->empNo(r)).isEmpty()) empNos << model_->empNo(r);
    if (empNos.isEmpty()) {
        info(QStringLiteral("请先选中需要删除的人员记录！"));
        return;
    }
    if (!ctx_.messenger().confirm(QStringLiteral("您确定删除选中的人员资料吗？"), kCaption)) return;
    // Deletes each person's Participants rows before the Employee row, all in one transaction. On
    // failure the grid is left alone, so the selection is still there for another try.
    if (!query_.remove(empNos)) {
        info(QStringLiteral("删除该人员资料失败，请稍候再试！"));
        return;
    }
    info(QStringLiteral("删除人员信息资料成功！"));
    fillGrid();
}

void TfrmEmpList::onFields()
{
    const CustomFieldDialogRunner run = ports_.fieldDialog ? ports_.fieldDialog : programFieldDialog();
    // No refill follows, because the list's columns are fixed and do not include these fields.
    if (run) run(ctx_, this);
}

void TfrmEmpList::onPrintBadge()
{
    // The selection is checked before the printer, so without one the operator gets the prompt
    // even where badge printing is not installed.
    const QString empNo = model_->empNo(selectedRow());
    if (trimmed(empNo).isEmpty()) {
        ctx_.messenger().ask(QStringLiteral("对不起，请先选中需要打印的人员记录！"), QString(), MsgIcon::NoIcon,
                             MsgButton::Ok);
        return;
    }
    if (!ports_.badge) {
        info(QStringLiteral("胸卡打印功能尚未安装！"));
        return;
    }
    ports_.badge->print(empNo, this);
}

void TfrmEmpList::movePage(PageMove move)
{
    const int page = util::movePage(move, currentPage_, allPages_);
    // Reading the same page again would reset the model and lose the selection for nothing.
    if (page == currentPage_) return;
    currentPage_ = page;
    fillGrid();
}

void TfrmEmpList::onGoTo()
{
    bool ok = false;
    const int page = ui_.pageEdit->text().toInt(&ok);
    // Digits alone are not enough: an empty box or a number too large for int clears ok, and with
    // 7 pages both 0 and 8 are refused. Entering the current page is accepted and reads it again.
    if (!ok || page < 1 || page > allPages_) {
        info(QStringLiteral("输入页码无效，请重新输入！"));
        return;
    }
    currentPage_ = page;
    fillGrid();
}
