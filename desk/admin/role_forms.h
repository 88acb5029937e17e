#pragma once
// "角色管理" (TRoleForm, the role list) and "岗位角色定义" (TEditRoleForm, its editor). The reads and writes
// are RoleService's. The list reads and deletes through an accessor of its own (time-out 10 s), bound to the
// desk's connection before every read; the editor writes through the desk's main accessor.

#include "admin/role_service.h"
#include "data/dbaccessor.h"

#include <QDialog>
#include <QList>

#include <functional>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class RoleTableModel;

class TEditRoleForm : public QDialog {
    Q_OBJECT
public:
    TEditRoleForm(AppContext &ctx, QWidget *parent = nullptr);

    int mode = 1;  // 1 new, 2 edit
    QString RoleId;
    QString RoleName;
    QString RoleNote;
    QString Rights;
    bool Execute = false;

    struct Ui {
        QLineEdit *idEdit = nullptr;  // "角色编号", read-only
        QLineEdit *nameEdit = nullptr;
        QLineEdit *noteEdit = nullptr;
        QList<QCheckBox *> boxes;  // in the order of Rights::kRoleBoxes
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

public slots:
    void onOk();
    void onCancel();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();

    AppContext &ctx_;
    RoleService service_;
    bool loaded_ = false;
    Ui ui_;
};

class TRoleForm : public QDialog {
    Q_OBJECT
public:
    TRoleForm(AppContext &ctx, QWidget *parent = nullptr);

    std::function<void(TEditRoleForm &)> runEditor;

    void showRoles();

    struct Ui {
        QTableView *table = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const RoleTableModel &model() const { return *model_; }
    const DBAccessor &accessor() const { return dba_; }

public slots:
    void onAdd();
    void onEdit();
    void onDelete();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void bindAccessor();

    AppContext &ctx_;
    DBAccessor dba_;
    RoleService service_;
    bool loaded_ = false;
    RoleTableModel *model_;
    Ui ui_;
};
