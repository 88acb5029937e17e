/*
 * Ties four commands to the dialogs that serve them, each created only when its command runs.
 */
#include "admin/admin_screens.h"

#include "admin/department_forms.h"
#include "admin/domain_form.h"
#include "admin/operator_forms.h"
#include "admin/role_forms.h"
#include "app/screen_factory.h"

void registerAdminScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::Operators, ScreenFactory::modalOf<TUserForm>());
    screens.registerModal(Command::Roles, ScreenFactory::modalOf<TRoleForm>());
    screens.registerModal(Command::Departments, ScreenFactory::modalOf<TDepartmentListForm>());
    // Written out because the result is the dialog's own execute flag, read after exec() returns,
    // and not exec()'s return code.
    screens.registerModal(Command::DomainSet, [](AppContext &ctx, QWidget *parent) {
        TDomainForm dlg(ctx, parent);
        dlg.exec();
        return dlg.execute;
    });
}
