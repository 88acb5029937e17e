#pragma once
// The dialogs of the login step: the login dialog, the connection setup opened from it, the password
// change of the main menu and the first-start prompt for the ADMIN password. Each is a thin widget over
// its check in login_logic.h; the OK button calls the dialog's accept slot, which tests call directly.
// No button is a default button: Enter does only what each dialog wires it to. Each dialog keeps its
// widgets in a `Ui` made once by its buildUi(); tests type and click through ui().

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

    struct Ui {
        QLabel *picture = nullptr;  // "login.png", stretched to 574 x 260
        QLineEdit *idEdit = nullptr;
        QLineEdit *passwordEdit = nullptr;
        QPushButton *loginButton = nullptr;
        QPushButton *setupButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    bool executed() const { return check_.executed(); }
    const QString &UserId() const { return check_.UserId(); }
    const Ui &ui() const { return ui_; }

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
    void buildUi();

    AppContext &ctx_;
    LoginCheck check_;
    Ui ui_;
    bool pictureTried_ = false;
};

// "设置联网参数". Accepted (execute true) once the values are applied.
class TSetupForm : public QDialog {
    Q_OBJECT
public:
    TSetupForm(AppContext &ctx, QWidget *parent = nullptr);

    struct Ui {
        QLineEdit *nodeAddressEdit = nullptr;
        QLineEdit *webPortEdit = nullptr;
        QLineEdit *msgPortEdit = nullptr;
        QLineEdit *taskPortEdit = nullptr;
        QLineEdit *nodeIdEdit = nullptr;
        QLineEdit *databaseIdEdit = nullptr;
        QLineEdit *provinceIdEdit = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    bool execute = false;

    const Ui &ui() const { return ui_; }
    // What the boxes hold now.
    SetupValues values() const;

public slots:
    // "确定(&Y)".
    void onAccept();

private:
    void buildUi();

    AppContext &ctx_;
    SetupCheck check_;
    Ui ui_;
};

// "修改操作员密码" for the logged-in operator. Closes after a save attempt: accepted when saved.
class TPasswordForm : public QDialog {
    Q_OBJECT
public:
    // The program's dialog: new hashes with the standard number of rounds.
    TPasswordForm(AppContext &ctx, QWidget *parent = nullptr);
    TPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    struct Ui {
        QLineEdit *oldEdit = nullptr;
        QLineEdit *newEdit = nullptr;
        QLineEdit *repeatEdit = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    const Ui &ui() const { return ui_; }
    std::optional<PasswordChange::Outcome> outcome() const { return outcome_; }

public slots:
    // "确定(&Y)".
    void onAccept();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildUi();

    std::optional<PasswordStore> ownStore_;
    PasswordChange change_;
    Ui ui_;
    std::optional<PasswordChange::Outcome> outcome_;
};

// "设置管理员密码", shown at the first start. Accepted once ADMIN exists.
class TAdminPasswordForm : public QDialog {
    Q_OBJECT
public:
    TAdminPasswordForm(AppContext &ctx, const PasswordStore &store, QWidget *parent = nullptr);

    struct Ui {
        QLineEdit *passwordEdit = nullptr;
        QLineEdit *repeatEdit = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    const Ui &ui() const { return ui_; }
    // Set after a press of OK that did not leave the dialog open.
    std::optional<AdminSetupCheck::Outcome> outcome() const { return outcome_; }

public slots:
    // "确定(&Y)".
    void onAccept();

private:
    void buildUi();

    AdminSetupCheck check_;
    Ui ui_;
    std::optional<AdminSetupCheck::Outcome> outcome_;
};
