#pragma once
// "系统操作员管理" (TUserForm, the operator list) and "操作员记录编辑" (TEditUserForm, its editor). The reads
// and writes are OperatorService's; no password is ever read into either dialog: the editor's password box
// opens empty, and in an edit an empty box keeps the stored password.

#include "admin/admin_widgets.h"
#include "admin/operator_service.h"
#include "login/password_store.h"

#include <functional>
#include <optional>

class AppContext;
class OperatorTableModel;
class QComboBox;
class QLineEdit;
class QPushButton;

class TEditUserForm : public admin::EditorDialog {
    Q_OBJECT
public:
    TEditUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    QString OperatorId;
    QString OperatorName;
    QString DepartId;
    QString DepartName;
    QString RoleId;
    QString roleName;
    QString Rights;  // after a save: the role's rights as stored with the account

    struct Ui {
        QLineEdit *idEdit = nullptr;        // "登录账号"
        QLineEdit *passwordEdit = nullptr;  // "登录密码", masked
        QLineEdit *nameEdit = nullptr;      // "人员姓名"
        QComboBox *departCombo = nullptr;   // "所属部门"; item data: the code ("" for "*未确定*")
        QComboBox *roleCombo = nullptr;     // "岗位角色"; likewise
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    const Ui &ui() const { return ui_; }

    void onSave() override;

protected:
    void load() override;

private:
    void buildUi();

    OperatorService service_;
    Ui ui_;
};

class TUserForm : public admin::ListDialog {
    Q_OBJECT
public:
    // The program's dialog: new passwords hashed with the standard number of rounds.
    TUserForm(AppContext &ctx, QWidget *parent = nullptr);
    TUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    // How the list shows its editor (modally by default; tests fill it in place).
    std::function<void(TEditUserForm &)> runEditor;

    // Reads the operators and fills the list (empty after a failed read, with its message).
    void showOperators();

    const OperatorTableModel &model() const { return *model_; }

    void onAdd() override;
    void onEdit() override;
    void onDelete() override;

protected:
    void refresh() override { showOperators(); }

private:
    void buildUi();

    std::optional<PasswordStore> ownStore_;
    const PasswordStore &store_;
    OperatorService service_;
    OperatorTableModel *model_;
};
