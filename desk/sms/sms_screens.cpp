#include "sms/sms_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "sms/sms_log_form.h"

void registerSmsScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::SmsLog, [](AppContext &ctx) -> QWidget * { return new TfrmSmsLog(ctx); });
}
