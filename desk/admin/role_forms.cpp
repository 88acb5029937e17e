#include "admin/role_forms.h"

#include "admin/admin_models.h"
#include "admin/admin_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/rights.h"
#include "util/text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------
// TEditRoleForm

TEditRoleForm::TEditRoleForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, admin::kDialogFlags), ctx_(ctx), service_(ctx.dba)
{
    setWindowTitle(QStringLiteral("岗位角色定义"));
    setModal(true);
    buildUi();
    connect(ui_.okButton, &QPushButton::clicked, this, &TEditRoleForm::onOk);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TEditRoleForm::onCancel);
}

void TEditRoleForm::buildUi()
{
    ui_.idEdit = new QLineEdit(this);
    ui_.idEdit->setReadOnly(true);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(RoleService::NameMaxLength);
    ui_.noteEdit = new QLineEdit(this);
    ui_.noteEdit->setMaxLength(RoleService::NoteMaxLength);
    auto *grid = new QGridLayout;
    int i = 0;
    for (const Rights::RoleBox &b : Rights::kRoleBoxes) {
        auto *box = new QCheckBox(QString::fromUtf8(b.caption), this);
        box->setObjectName(QLatin1String(b.objectName));
        ui_.boxes.append(box);
        grid->addWidget(box, i / 3, i % 3);
        ++i;
    }
    ui_.okButton = admin::button(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = admin::button(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("角色编号"), ui_.idEdit);
    form->addRow(QStringLiteral("角色名称"), ui_.nameEdit);
    form->addRow(QStringLiteral("角色说明"), ui_.noteEdit);
    form->addRow(QStringLiteral("权   限："), grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.okButton);
    buttons->addWidget(ui_.cancelButton);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    setFixedSize(420, 300);
}

void TEditRoleForm::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        Execute = false;
        if (mode == 2) {
            ui_.idEdit->setText(trimmed(RoleId));
            ui_.nameEdit->setText(trimmed(RoleName));
            ui_.noteEdit->setText(trimmed(RoleNote));
        } else {
            ui_.idEdit->setText(QStringLiteral("<待定>"));
            ui_.nameEdit->clear();
            ui_.noteEdit->clear();
            Rights = Rights::compose({});
        }
        for (int i = 0; i < ui_.boxes.size(); ++i)
            ui_.boxes.at(i)->setChecked(Rights::boxChecked(Rights, Rights::kRoleBoxes.at(i).pos));
    }
    QDialog::showEvent(e);
}

void TEditRoleForm::onOk()
{
    QList<int> positions;
    for (int i = 0; i < ui_.boxes.size(); ++i)
        if (ui_.boxes.at(i)->isChecked()) positions << Rights::kRoleBoxes.at(i).pos;
    RoleRow saved;
    const AdminOutcome o = service_.save(mode, RoleId, ui_.nameEdit->text(), ui_.noteEdit->text(), positions, &saved);
    if (!o.ok) {
        o.show(ctx_.messenger());
        return;
    }
    RoleId = saved.id;
    RoleName = saved.name;
    RoleNote = saved.note;
    Rights = saved.rights;
    Execute = true;
    accept();
}

void TEditRoleForm::onCancel()
{
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// TRoleForm

TRoleForm::TRoleForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, admin::kDialogFlags),
      ctx_(ctx),
      dba_(&ctx.conn, 10),
      service_(dba_),
      model_(new RoleTableModel(this))
{
    setWindowTitle(QStringLiteral("角色管理"));
    setModal(true);
    runEditor = [](TEditRoleForm &dlg) { dlg.exec(); };
    buildUi();
}

void TRoleForm::buildUi()
{
    ui_.table = admin::listView(model_, {100, 160, 240}, this);
    ui_.addButton = admin::button(QStringLiteral("新增"), this);
    ui_.editButton = admin::button(QStringLiteral("修改"), this);
    ui_.deleteButton = admin::button(QStringLiteral("删除"), this);
    ui_.closeButton = admin::button(QStringLiteral("关闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton, ui_.closeButton}) buttons->addWidget(b);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(ui_.table, 1);
    outer->addLayout(buttons);
    setFixedSize(560, 380);
    connect(ui_.addButton, &QPushButton::clicked, this, &TRoleForm::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TRoleForm::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TRoleForm::onDelete);
    connect(ui_.closeButton, &QPushButton::clicked, this, &TRoleForm::reject);
}

void TRoleForm::bindAccessor()
{
    dba_.setUserConnection(&ctx_.conn);
    dba_.setTargetNodeId(ctx_.s_NodeId);
    dba_.setTargetDatabaseId(ctx_.s_DatabaseId);
}

void TRoleForm::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        showRoles();
    }
    QDialog::showEvent(e);
}

void TRoleForm::showRoles()
{
    bindAccessor();
    const RoleListResult list = service_.list();
    model_->setRows(list.rows);
    list.outcome.show(ctx_.messenger());
}

void TRoleForm::onAdd()
{
    TEditRoleForm dlg(ctx_, this);
    dlg.mode = 1;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->append({dlg.RoleId, dlg.RoleName, dlg.RoleNote, dlg.Rights});
    ui_.table->selectRow(model_->rowCount() - 1);
}

void TRoleForm::onEdit()
{
    const int row =
        admin::selectedRow(ui_.table, ctx_.messenger(), QStringLiteral("对不起，请先选中需要修改的角色记录！"));
    if (row < 0) return;
    const RoleRow r = model_->row(row);
    if (!RoleService::canEdit(r.id)) {
        RoleService::builtInNotEdited().show(ctx_.messenger());
        return;
    }
    TEditRoleForm dlg(ctx_, this);
    dlg.mode = 2;
    dlg.RoleId = r.id;
    dlg.RoleName = r.name;
    dlg.RoleNote = r.note;
    dlg.Rights = r.rights;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->replace(row, {dlg.RoleId, dlg.RoleName, dlg.RoleNote, dlg.Rights});
}

void TRoleForm::onDelete()
{
    Messenger &msgs = ctx_.messenger();
    const int row = admin::selectedRow(ui_.table, msgs, QStringLiteral("对不起，请先选中需要删除的角色记录！"));
    if (row < 0) return;
    const QString id = model_->row(row).id;
    if (!RoleService::canDelete(id)) {
        RoleService::builtInNotDeleted().show(msgs);
        return;
    }
    if (!msgs.confirm(QStringLiteral("是否确认删除当前选中的岗位角色记录？"), QStringLiteral("删除确认"))) return;
    bindAccessor();
    const AdminOutcome o = service_.remove(id);
    if (!o.ok) {
        o.show(msgs);
        return;
    }
    model_->removeRowAt(row);
    ui_.table->clearSelection();
}
