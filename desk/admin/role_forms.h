#pragma once
// "角色管理" (TRoleForm, the role list) and "岗位角色定义" (TEditRoleForm, its editor). The reads and writes
// are RoleService's. The list reads and deletes through an accessor of its own (time-out 10 s), bound to the
// desk's connection before every read; the editor writes through the desk's main accessor.

#include "admin/admin_widgets.h"
#include "admin/role_service.h"
#include "data/dbaccessor.h"

#include <QList>

#include <functional>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class RoleTableModel;

class TEditRoleForm : public admin::EditorDialog {
    Q_OBJECT
public:
    TEditRoleForm(AppContext &ctx, QWidget *parent = nullptr);

    QString RoleId;
    QString RoleName;
    QString RoleNote;
    QString Rights;

    struct Ui {
        QLineEdit *idEdit = nullptr;  // "角色编号", read-only
        QLineEdit *nameEdit = nullptr;
        QLineEdit *noteEdit = nullptr;
        QList<QCheckBox *> boxes;  // in the order of Rights::kRoleBoxes
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

    void onSave() override;

protected:
    void load() override;

private:
    void buildUi();

    RoleService service_;
    Ui ui_;
};

class TRoleForm : public admin::ListDialog {
    Q_OBJECT
public:
    TRoleForm(AppContext &ctx, QWidget *parent = nullptr);

    std::function<void(TEditRoleForm &)> runEditor;

    void showRoles();

    const RoleTableModel &model() const { return *model_; }
    const DBAccessor &accessor() const { return dba_; }

    void onAdd() override;
    void onEdit() override;
    void onDelete() override;

protected:
    void refresh() override { showRoles(); }

private:
    DBAccessor dba_;
    RoleService service_;
    RoleTableModel *model_;
};
