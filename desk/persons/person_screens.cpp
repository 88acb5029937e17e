#include "persons/person_screens.h"

#include "app/app_context.h"
#include "app/screen_factory.h"
#include "idcard/api_id_card_source.h"
#include "idcard/id_card_api.h"
#include "persons/category_forms.h"
#include "persons/person_list_form.h"
#include "printing/print_card_dialog.h"

#include <memory>

void registerPersonScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::PersonCategories, ScreenFactory::modalOf<TfrmDep>());
    // "打印胸卡" opens the badge dialog; its printer object lives as long as the list. The card reader
    // (the list's and, through its ports, the editor's) lives as long as the list too.
    screens.registerDocked(Command::PersonList, [](AppContext &ctx) -> QWidget * {
        PersonPorts ports;
        auto *badge = new printing::DialogBadgePrinter(ctx);
        ports.badge = badge;
        auto *card = new idcard::ApiIdCardSource(std::make_unique<idcard::IdCardApi>(ctx.settings.IdCardLibrary));
        ports.idCard = card;
        auto *list = new TfrmEmpList(ctx, ports);
        badge->setParent(list);
        QObject::connect(list, &QObject::destroyed, [card] { delete card; });
        return list;
    });
}
