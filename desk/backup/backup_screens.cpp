/*
 * Ties the data settings command to a modal dialog that is built afresh, with its own backend, at
 * each opening.
 */
#include "backup/backup_screens.h"

#include "app/main_window.h"
#include "app/screen_factory.h"
#include "backup/database_backup.h"
#include "backup/database_set_form.h"

void registerBackupScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::DatabaseSet, [](AppContext &ctx, QWidget *parent) {
        RestoreHooks hooks;
        // Under any other parent both hooks stay empty, and the dialog then restores without
        // calling them.
        if (auto *main = qobject_cast<TfrmMain *>(parent)) {
            hooks.beforeRestore = [main] { return main->beforeRestore(); };
            hooks.afterRestore = [main] { return main->afterRestore(); };
        }
        TfrmDatabaseSet dlg(ctx, parent, std::move(hooks), nullptr, nullptr);
        return dlg.exec() == QDialog::Accepted;
    });
}
