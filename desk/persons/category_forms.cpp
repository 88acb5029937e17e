/*
 * Runs the category list and its editor as two modal dialogs over CategoryService. The list fills
 * the editor's public fields, runs it, and reads them back only if Execute is true; it then
 * changes the one affected row in its model without reading the categories again. Both dialogs
 * load on their first show, so the editor's fields must be set before that. Service outcomes are
 * shown through one helper.
 */
#include "persons/category_forms.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "persons/category_model.h"
#include "util/text.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using formwidgets::button;

// An outcome without text shows nothing, so callers can pass successes and failures alike.
void showOutcome(Messenger &msgs, const CategoryOutcome &o)
{
    if (!o.text.isEmpty()) msgs.ask(o.text, o.caption, o.icon, MsgButton::Ok);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TfrmEditDep

TfrmEditDep::TfrmEditDep(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx), service_(ctx.dba)
{
    setWindowTitle(QStringLiteral("类别记录编辑"));
    setModal(true);
    buildUi();
    connect(ui_.saveButton, &QPushButton::clicked, this, &TfrmEditDep::onSave);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TfrmEditDep::onCancel);
}

void TfrmEditDep::buildUi()
{
    // Six characters as typed; the save counts the code's bytes (three hanzi at most).
    ui_.codeEdit = new QLineEdit(this);
    ui_.codeEdit->setMaxLength(CategoryService::CodeMaxBytes);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(CategoryService::NameMaxLength);
    ui_.saveButton = button(QStringLiteral("保存"), this);
    ui_.cancelButton = button(QStringLiteral("取消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("分类编号"), ui_.codeEdit);
    form->addRow(QStringLiteral("分类名称"), ui_.nameEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.cancelButton);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    setFixedSize(320, 130);
}

void TfrmEditDep::showEvent(QShowEvent *e)
{
    // The fields are set after construction, so the first show is the earliest point to copy them
    // into the edits. loaded_ keeps a later show from overwriting what was typed.
    if (!loaded_) {
        loaded_ = true;
        Execute = false;
        if (mode == 2) {
            // Fallback for a caller that set only DepartId. It is taken untrimmed, so the service
            // gets the old code as the caller gave it even though the edit shows it trimmed.
            if (OldDepartId.isNull()) OldDepartId = DepartId;
            ui_.codeEdit->setText(trimmed(DepartId));
            ui_.nameEdit->setText(trimmed(DepartName));
        }
    }
    QDialog::showEvent(e);
}

void TfrmEditDep::onSave()
{
    const QString code = ui_.codeEdit->text();
    const QString name = ui_.nameEdit->text();
    // Any mode other than 2 adds. The edit passes the old code beside the typed one, so the code
    // itself can be changed.
    const CategoryOutcome o = mode == 2 ? service_.edit(OldDepartId, code, name) : service_.add(code, name);
    if (!o.ok()) {
        showOutcome(ctx_.messenger(), o);
        return;
    }
    DepartId = o.saved.code;
    DepartName = o.saved.name;
    Execute = true;
    accept();
}

// Esc and the title bar go straight to reject() without this slot; Execute is then still false
// from the first show, as only a successful save sets it.
void TfrmEditDep::onCancel()
{
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// TfrmDep

TfrmDep::TfrmDep(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), service_(ctx.dba), model_(new CategoryTableModel(this))
{
    setWindowTitle(QStringLiteral("分类管理"));
    setModal(true);
    // exec() returns once the dialog is closed, and onAdd and onEdit read Execute right after this
    // call. A replacement must also have finished the editor by the time it returns.
    runEditor = [](TfrmEditDep &dlg) { dlg.exec(); };
    buildUi();
    connect(ui_.addButton, &QPushButton::clicked, this, &TfrmDep::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TfrmDep::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TfrmDep::onDelete);
    connect(ui_.closeButton, &QPushButton::clicked, this, &TfrmDep::reject);
}

void TfrmDep::buildUi()
{
    auto *t = new QTableView(this);
    t->setModel(model_);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows, one at a time: selectedRow() asks for fully selected rows and uses the first.
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->setColumnWidth(CategoryTableModel::CodeColumn, 120);
    t->setColumnWidth(CategoryTableModel::NameColumn, 200);
    ui_.table = t;
    ui_.addButton = button(QStringLiteral("新 增"), this);
    ui_.editButton = button(QStringLiteral("修 改"), this);
    ui_.deleteButton = button(QStringLiteral("删 除"), this);
    ui_.closeButton = button(QStringLiteral("关 闭"), this);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ui_.closeButton);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(t, 1);
    outer->addLayout(buttons);
    setFixedSize(460, 360);
}

void TfrmDep::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        showCategories();
    }
    QDialog::showEvent(e);
}

void TfrmDep::showCategories()
{
    const CategoryList list = service_.list();
    model_->setCategories(list.rows);
    showOutcome(ctx_.messenger(), list.outcome);
}

int TfrmDep::selectedRow(const QString &missingText)
{
    const auto rows = ui_.table->selectionModel()->selectedRows();
    // Covers both no selection and a row beyond the model, so callers can use any result from 0 up
    // as an index.
    if (rows.isEmpty() || rows.first().row() >= model_->rowCount()) {
        ctx_.messenger().info(missingText, QStringLiteral("操作提示"));
        return -1;
    }
    return rows.first().row();
}

void TfrmDep::onAdd()
{
    TfrmEditDep dlg(ctx_, this);
    dlg.mode = 1;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->append({dlg.DepartId, dlg.DepartName});
}

void TfrmDep::onEdit()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要修改的分类记录！"));
    if (row < 0) return;
    const PersonCategory c = model_->category(row);
    TfrmEditDep dlg(ctx_, this);
    dlg.mode = 2;
    dlg.DepartId = c.code;
    dlg.DepartName = c.name;
    // Kept apart from DepartId, which a save overwrites. Changing "01" to "02" sends "01" as the
    // old code, and the row is then replaced with "02".
    dlg.OldDepartId = c.code;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->replace(row, {dlg.DepartId, dlg.DepartName});
}

void TfrmDep::onDelete()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要删除的分类编号记录！"));
    if (row < 0) return;
    Messenger &msgs = ctx_.messenger();
    if (!msgs.confirm(QStringLiteral("是否确认删除当前选中的分类记录及该分类下所有的人员信息吗？"),
                      QStringLiteral("删除确认")))
        return;
    // Declared outside the block so that the outcome outlives the waiting window, whose guard ends
    // with the block, before any message is shown.
    CategoryOutcome o;
    {
        WaitingGuard waiting = CreateProcessForm(window(), QStringLiteral("正在删除分类及其人员，请稍候……"));
        // Lets the waiting window paint, since remove() then holds this thread until it returns.
        QApplication::processEvents();
        o = service_.remove(model_->code(row));
    }
    // The row leaves the list only after the service succeeded. Clearing the selection makes the
    // next edit or delete start from a new choice instead of a neighbouring row.
    if (o.ok()) {
        model_->removeCategory(row);
        ui_.table->clearSelection();
    }
    showOutcome(msgs, o);
}
