#include "persons/person_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"

void registerPersonScreens(ScreenFactory &screens)
{
    (void)screens;
}
