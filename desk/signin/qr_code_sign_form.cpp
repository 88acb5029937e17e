/*
 * Only hands the shared base its code-desk texts.
 */
#include "signin/qr_code_sign_form.h"

TfrmQrCodeSign::TfrmQrCodeSign(AppContext &ctx, const SignDeskPorts &ports, QWidget *parent)
    : SignDeskBase(ctx, ports, SignDeskTexts::codeDesk(), parent)
{}
