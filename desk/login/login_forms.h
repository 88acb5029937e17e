#pragma once
// The dialogs of the login step: the login dialog, the connection setup opened from it, the password
// change of the main menu and the first-start prompt for the ADMIN password. Each is a thin widget over
// its check in login_logic.h; the OK button calls the dialog's accept slot, which tests call directly.
// No button is a default button: Enter does only what each dialog wires it to.

#include "login/login_logic.h"
#include "login/password_store.h"

#include <QDialog>

#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// "操作员登录". Accepted after a successful login; "取消" and Esc end the program's start-up.
class TLoginForm : public QDialog {
    Q_OBJECT
public:
    TLoginForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    bool executed() const { return check_.executed(); }
    const QString &UserId() const { return check_.UserId(); }

    QLineEdit *idEdit() const { return id_; }
    QLineEdit *passwordEdit() const { return password_; }
    QPushButton *loginButton() const { return login_; }
    QPushButton *setupButton() const { return setup_; }
    QPushButton *cancelButton() const { return cancel_; }

public slots:
    // "登录".
    void onLogin();
    // "配置": the connection setup (the screen factory's, when one is registered).
    void onSetup();
    // "取消" and Esc.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &ctx_;
    LoginCheck check_;
    QLabel *picture_;
    QLineEdit *id_;
    QLineEdit *password_;
    QPushButton *login_;
    QPushButton *setup_;
    QPushButton *cancel_;
    bool pictureTried_ = false;
};

// "设置联网参数". Accepted (execute true) once the values are applied.
class TSetupForm : public QDialog {
    Q_OBJECT
public:
    TSetupForm(AppContext &ctx, QWidget *parent = nullptr);

    bool execute = false;

    QLineEdit *nodeAddressEdit() const { return nodeAddress_; }
    QLineEdit *webPortEdit() const { return webPort_; }
    QLineEdit *msgPortEdit() const { return msgPort_; }
    QLineEdit *taskPortEdit() const { return taskPort_; }
    QLineEdit *nodeIdEdit() const { return nodeId_; }
    QLineEdit *databaseIdEdit() const { return databaseId_; }
    QLineEdit *provinceIdEdit() const { return provinceId_; }
    SetupValues values() const;

public slots:
    // "确定(&Y)".
    void onAccept();

private:
    AppContext &ctx_;
    SetupCheck check_;
    QLineEdit *nodeAddress_;
    QLineEdit *webPort_;
    QLineEdit *msgPort_;
    QLineEdit *taskPort_;
    QLineEdit *nodeId_;
    QLineEdit *databaseId_;
    QLineEdit *provinceId_;
};

// "修改操作员密码" for the logged-in operator. Closes after a save attempt: accepted when saved.
class TPasswordForm : public QDialog {
    Q_OBJECT
public:
    // The program's dialog: new hashes with the standard number of rounds.
    TPasswordForm(AppContext &ctx, QWidget *parent = nullptr);
    TPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    QLineEdit *oldEdit() const { return old_; }
    QLineEdit *newEdit() const { return new_; }
    QLineEdit *repeatEdit() const { return repeat_; }
    std::optional<PasswordChange::Outcome> outcome() const { return outcome_; }

public slots:
    // "确定(&Y)".
    void onAccept();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void build();

    std::optional<PasswordStore> ownStore_;
    PasswordChange change_;
    QLineEdit *old_ = nullptr;
    QLineEdit *new_ = nullptr;
    QLineEdit *repeat_ = nullptr;
    std::optional<PasswordChange::Outcome> outcome_;
};

// "设置管理员密码", shown at the first start. Accepted once ADMIN exists.
class TAdminPasswordForm : public QDialog {
    Q_OBJECT
public:
    TAdminPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    QLineEdit *passwordEdit() const { return password_; }
    QLineEdit *repeatEdit() const { return repeat_; }
    // Set after a press of OK that did not leave the dialog open.
    std::optional<AdminSetupCheck::Outcome> outcome() const { return outcome_; }

public slots:
    // "确定(&Y)".
    void onAccept();

private:
    AdminSetupCheck check_;
    QLineEdit *password_;
    QLineEdit *repeat_;
    std::optional<AdminSetupCheck::Outcome> outcome_;
};
