#include "admin/department_forms.h"

#include "admin/admin_models.h"
#include "admin/admin_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "util/text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------
// TEditDepartmentForm

TEditDepartmentForm::TEditDepartmentForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, admin::kDialogFlags), ctx_(ctx), service_(ctx.dba)
{
    setWindowTitle(QStringLiteral("部门记录编辑"));
    setModal(true);
    buildUi();
    connect(ui_.saveButton, &QPushButton::clicked, this, &TEditDepartmentForm::onSave);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TEditDepartmentForm::onCancel);
}

void TEditDepartmentForm::buildUi()
{
    ui_.codeEdit = new QLineEdit(this);
    ui_.codeEdit->setMaxLength(DepartmentService::CodeMaxLength);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(DepartmentService::NameMaxLength);
    ui_.saveButton = admin::button(QStringLiteral("保存"), this);
    ui_.cancelButton = admin::button(QStringLiteral("取消"), this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("部门代码"), ui_.codeEdit);
    form->addRow(QStringLiteral("部门名称"), ui_.nameEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.cancelButton);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    setFixedSize(320, 130);
}

void TEditDepartmentForm::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        Execute = false;
        if (mode == 2) {
            if (OldDepartId.isNull()) OldDepartId = DepartId;
            ui_.codeEdit->setText(trimmed(DepartId));
            ui_.nameEdit->setText(trimmed(DepartName));
        } else {
            ui_.codeEdit->clear();
            ui_.nameEdit->clear();
        }
    }
    QDialog::showEvent(e);
}

void TEditDepartmentForm::onSave()
{
    DepartmentRow saved;
    const AdminOutcome o = service_.save(mode, OldDepartId, ui_.codeEdit->text(), ui_.nameEdit->text(), &saved);
    if (!o.ok) {
        o.show(ctx_.messenger());
        return;
    }
    DepartId = saved.id;
    DepartName = saved.name;
    Execute = true;
    accept();
}

void TEditDepartmentForm::onCancel()
{
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// TDepartmentListForm

TDepartmentListForm::TDepartmentListForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, admin::kDialogFlags),
      ctx_(ctx),
      dba_(&ctx.conn, 10),
      service_(dba_),
      model_(new DepartmentTableModel(this))
{
    setWindowTitle(QStringLiteral("部门编码管理"));
    setModal(true);
    runEditor = [](TEditDepartmentForm &dlg) { dlg.exec(); };
    buildUi();
}

void TDepartmentListForm::buildUi()
{
    ui_.table = admin::listView(model_, {120, 200}, this);
    ui_.addButton = admin::button(QStringLiteral("新增"), this);
    ui_.editButton = admin::button(QStringLiteral("修改"), this);
    ui_.deleteButton = admin::button(QStringLiteral("删除"), this);
    ui_.closeButton = admin::button(QStringLiteral("关闭"), this);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ui_.closeButton);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(ui_.table, 1);
    outer->addLayout(buttons);
    setFixedSize(460, 360);
    connect(ui_.addButton, &QPushButton::clicked, this, &TDepartmentListForm::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TDepartmentListForm::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TDepartmentListForm::onDelete);
    connect(ui_.closeButton, &QPushButton::clicked, this, &TDepartmentListForm::reject);
}

void TDepartmentListForm::bindAccessor()
{
    dba_.setUserConnection(&ctx_.conn);
    dba_.setTargetNodeId(ctx_.s_NodeId);
    dba_.setTargetDatabaseId(ctx_.s_DatabaseId);
}

void TDepartmentListForm::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        showDepartments();
    }
    QDialog::showEvent(e);
}

void TDepartmentListForm::showDepartments()
{
    bindAccessor();
    const DepartmentListResult list = service_.list();
    model_->setRows(list.rows);
    list.outcome.show(ctx_.messenger());
}

void TDepartmentListForm::onAdd()
{
    TEditDepartmentForm dlg(ctx_, this);
    dlg.mode = 1;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->append({dlg.DepartId, dlg.DepartName});
    ui_.table->selectRow(model_->rowCount() - 1);
}

void TDepartmentListForm::onEdit()
{
    const int row =
        admin::selectedRow(ui_.table, ctx_.messenger(), QStringLiteral("对不起，请先选中需要修改的部门记录！"));
    if (row < 0) return;
    const DepartmentRow r = model_->row(row);
    if (DepartmentService::isBuiltIn(r.id)) {
        DepartmentService::builtInNotEdited().show(ctx_.messenger());
        return;
    }
    TEditDepartmentForm dlg(ctx_, this);
    dlg.mode = 2;
    dlg.DepartId = r.id;
    dlg.DepartName = r.name;
    dlg.OldDepartId = r.id;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->replace(row, {dlg.DepartId, dlg.DepartName});
}

void TDepartmentListForm::onDelete()
{
    Messenger &msgs = ctx_.messenger();
    const int row = admin::selectedRow(ui_.table, msgs, QStringLiteral("对不起，请先选中需要删除的部门编码记录！"));
    if (row < 0) return;
    const QString id = model_->row(row).id;
    if (DepartmentService::isBuiltIn(id)) {
        DepartmentService::builtInNotDeleted().show(msgs);
        return;
    }
    if (!msgs.confirm(QStringLiteral("是否确认删除当前选中的部门编码记录？"), QStringLiteral("删除确认"))) return;
    bindAccessor();
    const AdminOutcome o = service_.remove(id);
    if (!o.ok) {
        o.show(msgs);
        return;
    }
    model_->removeRowAt(row);
    ui_.table->clearSelection();
}
