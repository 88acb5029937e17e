#pragma once
// The program's login step: the first-start prompt for the ADMIN password and the login dialog, both
// shown modally. How a dialog is run can be replaced, so tests drive the real dialogs by a script.

#include "app/login_runner.h"
#include "login/password_store.h"

#include <functional>

class QDialog;
class QWidget;

class DialogLoginRunner : public LoginRunner {
public:
    // iterations: rounds for the hashes written (tests pass a small number).
    explicit DialogLoginRunner(int iterations = PasswordStore::DefaultIterations);

    AdminSetup ensureAdmin(AppContext &ctx) override;
    bool login(AppContext &ctx) override;

    // Runs a dialog and returns its result code; QDialog::exec() unless replaced.
    using Exec = std::function<int(QDialog &)>;
    void setExec(Exec exec) { exec_ = std::move(exec); }
    // Parent of the dialogs (none by default).
    void setParent(QWidget *parent) { parent_ = parent; }

private:
    PasswordStore storeFor(const AppContext &ctx) const;

    int iterations_;
    Exec exec_;
    QWidget *parent_ = nullptr;
};
