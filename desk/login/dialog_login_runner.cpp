/*
 * Runs the login dialogs modally and turns their state into start-up results. Both steps build a
 * PasswordStore from the current settings, run the dialog through exec_, then ask the dialog
 * itself what happened.
 */
#include "login/dialog_login_runner.h"

#include "app/app_context.h"
#include "login/login_forms.h"
#include "login/login_logic.h"

DialogLoginRunner::DialogLoginRunner(int iterations)
    : iterations_(iterations), exec_([](QDialog &d) { return d.exec(); })
{}

PasswordStore DialogLoginRunner::storeFor(const AppContext &ctx) const
{
    return PasswordStore(ctx.settings.PasswordScrambleKey, iterations_);
}

LoginRunner::AdminSetup DialogLoginRunner::ensureAdmin(AppContext &ctx)
{
    if (!AdminSetupCheck::needed(ctx)) return AdminSetup::NotNeeded;
    const PasswordStore store = storeFor(ctx);
    TAdminPasswordForm dlg(ctx, store, parent_);
    // The result code is dropped: an outcome left empty by the dialog is what separates a
    // cancelled prompt from a failed write.
    exec_(dlg);
    if (!dlg.outcome()) return AdminSetup::Cancelled;
    return *dlg.outcome() == AdminSetupCheck::Outcome::Created ? AdminSetup::Created : AdminSetup::Failed;
}

bool DialogLoginRunner::login(AppContext &ctx)
{
    const PasswordStore store = storeFor(ctx);
    TLoginForm dlg(ctx, store, parent_);
    exec_(dlg);
    if (dlg.executed()) return true;
    // However the dialog ended, a login that did not succeed ends the start-up.
    LoginCheck(ctx, store).cancel();
    return false;
}
