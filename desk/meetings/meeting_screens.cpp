/*
 * Ties the meetings command to a factory that builds a new meeting screen per call.
 */
#include "meetings/meeting_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "meetings/meeting_forms.h"

void registerMeetingScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::Meetings, [](AppContext &ctx) -> QWidget * { return new TfrmMeeting(ctx); });
}
