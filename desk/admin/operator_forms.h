#pragma once
// "系统操作员管理" (TUserForm, the operator list) and "操作员记录编辑" (TEditUserForm, its editor). The reads
// and writes are OperatorService's; no password is ever read into either dialog: the editor's password box
// opens empty, and in an edit an empty box keeps the stored password.

#include "admin/operator_service.h"
#include "login/password_store.h"

#include <QDialog>

#include <functional>
#include <optional>

class AppContext;
class OperatorTableModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

class TEditUserForm : public QDialog {
    Q_OBJECT
public:
    TEditUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    int mode = 1;  // 1 new, 2 edit
    QString OperatorId;
    QString OperatorName;
    QString DepartId;
    QString DepartName;
    QString RoleId;
    QString roleName;
    QString Rights;  // after a save: the role's rights as stored with the account
    bool Execute = false;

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

public slots:
    void onOk();
    void onCancel();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();
    void load();

    AppContext &ctx_;
    OperatorService service_;
    bool loaded_ = false;
    Ui ui_;
};

class TUserForm : public QDialog {
    Q_OBJECT
public:
    // The program's dialog: new passwords hashed with the standard number of rounds.
    TUserForm(AppContext &ctx, QWidget *parent = nullptr);
    TUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    // How the list shows its editor (modally by default; tests fill it in place).
    std::function<void(TEditUserForm &)> runEditor;

    // Reads the operators and fills the list (empty after a failed read, with its message).
    void showOperators();

    struct Ui {
        QTableView *table = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QPushButton *closeButton = nullptr;
    };
    const Ui &ui() const { return ui_; }
    const OperatorTableModel &model() const { return *model_; }

public slots:
    void onAdd();
    void onEdit();
    void onDelete();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();

    AppContext &ctx_;
    std::optional<PasswordStore> ownStore_;
    const PasswordStore &store_;
    OperatorService service_;
    bool loaded_ = false;
    OperatorTableModel *model_;
    Ui ui_;
};
