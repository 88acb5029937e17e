// Every screen the program has, under the command that opens it. A command without a line here
// opens nothing yet.

#include "register_screens.h"

#include "admin/admin_screens.h"
#include "app/app_context.h"
#include "app/run_desk.h"
#include "app/screen_factory.h"
#include "backup/backup_screens.h"
#include "login/login_forms.h"
#include "lottery/lottery_screens.h"
#include "meetings/meeting_screens.h"
#include "persons/person_screens.h"
#include "report/report_screens.h"
#include "signin/signin_screens.h"
#include "sms/sms_screens.h"
#include "sysset/sysset_form.h"

// Each area adds its own commands to the one factory passed in. The password and connection
// dialogs are registered here directly.
void registerScreens(ScreenFactory &screens)
{
    registerAppScreens(screens);
    registerAdminScreens(screens);
    registerMeetingScreens(screens);
    registerPersonScreens(screens);
    registerReportScreens(screens);
    registerSignInScreens(screens);
    registerSmsScreens(screens);
    registerSysSetScreens(screens);
    registerLotteryScreens(screens);
    registerBackupScreens(screens);

    screens.registerModal(Command::ChangePassword, ScreenFactory::modalOf<TPasswordForm>());
    // The value of exec() is not used: the command's result is the form's own execute member, read
    // after the dialog has closed and before dlg is destroyed at the end of the lambda.
    screens.registerModal(Command::ConnectionSetup, [](AppContext &ctx, QWidget *parent) {
        TSetupForm dlg(ctx, parent);
        dlg.exec();
        return dlg.execute;
    });
}
