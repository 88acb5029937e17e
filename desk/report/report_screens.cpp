/*
 * Ties the sign-in report command to a docked widget built from the application context.
 */
#include "report/report_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "report/tfrm_sign_report.h"

void registerReportScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::SignReport, [](AppContext &ctx) -> QWidget * { return new TfrmSignReport(ctx); });
}
