/*
 * Binds each sign-in command to a lambda, so a desk is built when its lambda runs, not when it is
 * registered.
 */
#include "signin/signin_screens.h"

#include "app/screen_factory.h"
#include "signin/id_card_sign_form.h"
#include "signin/qr_code_sign_form.h"

void registerSignInScreens(ScreenFactory &screens)
{
    screens.registerDocked(Command::SignInCode, [](AppContext &ctx) -> QWidget * { return new TfrmQrCodeSign(ctx); });
    screens.registerDocked(Command::SignInIdCard, [](AppContext &ctx) -> QWidget * { return new TfrmIdCardSign(ctx); });
}
