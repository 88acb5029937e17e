#include "persons/person_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "persons/category_forms.h"
#include "persons/person_list_form.h"

void registerPersonScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::PersonCategories, ScreenFactory::modalOf<TfrmDep>());
    screens.registerDocked(Command::PersonList, [](AppContext &ctx) -> QWidget * { return new TfrmEmpList(ctx); });
}
