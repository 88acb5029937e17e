#include "lottery/lottery_screens.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/screen_factory.h"
#include "lottery/draw_screen.h"
#include "lottery/lottery_forms.h"

void registerLotteryScreens(ScreenFactory &screens)
{
    screens.registerModal(Command::LotterySet, ScreenFactory::modalOf<TfrmSetLottery>());
    screens.registerModal(Command::Lottery, [](AppContext &ctx, QWidget *parent) {
        // Without a meeting whose sign-in runs there is nobody to draw: say so instead of opening an
        // empty full-screen window.
        if (ctx.settings.CurrentMeetingId == 0) {
            ctx.messenger().info(QStringLiteral("没有正在签到的会议，请先开始会议签到！"), QStringLiteral("提示"));
            return false;
        }
        TfrmLottery dlg(ctx, parent);
        return dlg.exec() == QDialog::Accepted;
    });
}
