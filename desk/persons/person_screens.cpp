#include "persons/person_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "persons/category_forms.h"
#include "persons/person_list_form.h"
#include "printing/print_card_dialog.h"

void registerPersonScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::PersonCategories, ScreenFactory::modalOf<TfrmDep>());
    // "打印胸卡" opens the badge dialog; its printer object lives as long as the list.
    screens.registerDocked(Command::PersonList, [](AppContext &ctx) -> QWidget * {
        PersonPorts ports;
        auto *badge = new printing::DialogBadgePrinter(ctx);
        ports.badge = badge;
        auto *list = new TfrmEmpList(ctx, ports);
        badge->setParent(list);
        return list;
    });
}
