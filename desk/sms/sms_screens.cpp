/*
 * Ties the two SMS commands to lambdas that build a new form from the context on each call.
 */
#include "sms/sms_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "sms/sms_log_form.h"
#include "sms/sms_mass_form.h"

void registerSmsScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::SmsMass, [](AppContext &ctx) -> QWidget * { return new TfrmSmsMass(ctx); });
    screens.registerDocked(Command::SmsLog, [](AppContext &ctx) -> QWidget * { return new TfrmSmsLog(ctx); });
}
